#include "uninstall/removal.h"

#include <windows.h>
#include <shlobj.h>

#include <algorithm>
#include <set>

#include "install/install_record.h"
#include "install/uninstall_log_lines.h"
#include "script/script_value.h"
#include "util/environment_win32.h"
#include "util/file_io.h"
#include "util/registry_win32.h"
#include "util/sha256.h"
#include "util/text.h"

namespace tw {

namespace {

constexpr char kUninstallListKey[] = "software\\microsoft\\windows\\currentversion\\uninstall\\";
constexpr char kSharedUninstaller[] = "unmarlowen.exe";

// A path as compared: backslashes, no trailing one, lower case in the ANSI code page.
std::string comparable(std::string path) {
  // Trimming stops at three characters because "C:" without its slash means the drive's current
  // directory. "C:/Apps/" becomes "c:\apps", while "C:\" keeps its slash.
  std::replace(path.begin(), path.end(), '/', '\\');
  while (path.size() > 3 && path.back() == '\\') path.pop_back();
  if (!path.empty()) CharLowerBuffA(&path[0], static_cast<DWORD>(path.size()));
  return path;
}

// The climb in removeEmptyFolders needs this test to stop: parentOf("C:\") gives "C:\" again, not
// an empty string.
bool isDriveRoot(const std::string& path) { return path.size() <= 3; }

// The folder holding path; empty at a drive's root.
std::string parentOf(const std::string& path) {
  size_t cut = path.find_last_of("\\/");
  if (cut == std::string::npos || cut < 2) return std::string();
  // A cut at index 2 is the root's own slash, which is kept: "C:\Apps" gives "C:\", while
  // "C:\Apps\Bin" gives "C:\Apps".
  if (cut == 2) return path.substr(0, 3);
  return path.substr(0, cut);
}

std::string systemFolder(UINT (WINAPI* get)(LPSTR, UINT)) {
  char buffer[MAX_PATH + 1];
  UINT n = get(buffer, sizeof buffer);
  // When the buffer is too small these calls return the size they need, so a count above MAX_PATH
  // means there is no path to use.
  return n > 0 && n <= MAX_PATH ? std::string(buffer, n) : std::string();
}

// Folders never removed, even when empty: the system's own and the shell's roots.
std::set<std::string> protectedFolders() {
  std::set<std::string> folders;
  auto add = [&](const std::string& f) {
    if (!f.empty()) folders.insert(comparable(f));
  };
  add(systemFolder(GetWindowsDirectoryA));
  add(systemFolder(GetSystemDirectoryA));
  const int kinds[] = {CSIDL_WINDOWS, CSIDL_SYSTEM, CSIDL_SYSTEMX86, CSIDL_PROGRAM_FILES, CSIDL_PROGRAM_FILESX86,
                       CSIDL_PROGRAM_FILES_COMMON, CSIDL_PROGRAM_FILES_COMMONX86, CSIDL_STARTMENU, CSIDL_PROGRAMS,
                       CSIDL_STARTUP, CSIDL_COMMON_STARTMENU, CSIDL_COMMON_PROGRAMS, CSIDL_COMMON_STARTUP,
                       CSIDL_DESKTOPDIRECTORY, CSIDL_COMMON_DESKTOPDIRECTORY, CSIDL_PROFILE, CSIDL_APPDATA,
                       CSIDL_LOCAL_APPDATA, CSIDL_COMMON_APPDATA, CSIDL_PERSONAL, CSIDL_COMMON_DOCUMENTS,
                       CSIDL_FONTS, CSIDL_TEMPLATES, CSIDL_FAVORITES, CSIDL_SENDTO};
  for (int kind : kinds) {
    char buffer[MAX_PATH + 1] = "";
    // FALSE keeps the call from creating a folder that does not exist; a kind unknown to this
    // system adds nothing.
    if (SHGetSpecialFolderPathA(nullptr, buffer, kind, FALSE)) add(buffer);
  }
  // The folder holding every profile (C:\Users) too.
  char profile[MAX_PATH + 1] = "";
  if (SHGetSpecialFolderPathA(nullptr, profile, CSIDL_PROFILE, FALSE)) add(parentOf(profile));
  char temp[MAX_PATH + 1];
  DWORD n = GetTempPathA(sizeof temp, temp);
  // GetTempPathA ends its path with a backslash; comparable strips it so that the entry matches
  // the keys looked up later.
  if (n > 0 && n <= MAX_PATH) add(std::string(temp, n));
  return folders;
}

std::string errorText(DWORD code) {
  char* text = nullptr;
  // With ALLOCATE_BUFFER the system allocates the text and stores its address through the cast
  // pointer, hence the LocalFree below. IGNORE_INSERTS is needed because no arguments are passed
  // for placeholders in the message.
  DWORD n = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                           nullptr, code, 0, reinterpret_cast<LPSTR>(&text), 0, nullptr);
  std::string out = n && text ? std::string(text, n) : std::string();
  if (text) LocalFree(text);
  while (!out.empty() && (out.back() == '\r' || out.back() == '\n' || out.back() == ' ' || out.back() == '.')) out.pop_back();
  // The system's closing full stop and line break are gone by now, so code 5 reads "Access is
  // denied (error 5)" on an English system.
  return out.empty() ? "error " + toDecimal(code) : out + " (error " + toDecimal(code) + ")";
}

std::string registryName(const LogEntry& e) { return rootName(e.root) + "\\" + e.path; }

std::string plural(int n, const char* one, const char* many) { return toDecimal(n) + " " + (n == 1 ? one : many); }

// How long the removal waits for each window to take in the environment's change.
constexpr UINT kAnnounceTimeoutMs = 5000;

class Removal {
 public:
  Removal(const std::string& logPath, const UninstallLogContents& log, RemovalView& view)
      : logPath_(logPath), log_(log), view_(view), protected_(protectedFolders()) {
    char self[MAX_PATH + 1];
    DWORD n = GetModuleFileNameA(nullptr, self, sizeof self);
    // A running executable cannot be deleted, so its path is set aside. It is stored in comparable
    // form because removeFile looks paths up that way.
    if (n > 0 && n <= MAX_PATH) spared_.insert(comparable(std::string(self, n)));
    spared_.insert(comparable(systemFolder(GetWindowsDirectoryA) + "\\" + kSharedUninstaller));
  }

  RemovalReport run() {
    const int total = static_cast<int>(log_.body.size()) + 2;
    int done = 0;
    std::vector<const LogEntry*> keys;
    for (auto it = log_.body.rbegin(); it != log_.body.rend(); ++it) {
      const LogEntry& e = *it;
      switch (e.kind) {
        case LogEntryKind::File: removeFile(e); break;
        // Removed with the folders left empty, and only when nothing is in it.
        case LogEntryKind::Folder: heldFolders_.insert(e.path); break;
        case LogEntryKind::RegistryValue: removeValue(e); break;
        // Keys go last, once every value the log names is gone, whatever the order of the lines.
        case LogEntryKind::RegistryKey: keys.push_back(&e); break;
        case LogEntryKind::Unparsable: skip(e, "not a line form this uninstaller knows"); break;
        case LogEntryKind::NotFullPath: skip(e, "not a full local path"); break;
      }
      view_.setGauge(++done, total);
      view_.processMessages();
    }
    removeKeys(keys);
    // Programs started from the shell from now on no longer see the variables removed.
    if (environmentChanged_) win32::announceEnvironmentChange(kAnnounceTimeoutMs);
    // When something could not be removed, the log and the registration stay, so that a later
    // run can finish the removal.
    const bool complete = report_.failures.empty();
    if (complete) {
      view_.setDetail(logPath_);
      removeLogFile();
    }
    removeEmptyFolders();
    view_.setGauge(++done, total);
    if (complete) removeRegistration();
    view_.setGauge(total, total);
    view_.processMessages();
    return report_;
  }

 private:
  void skip(const LogEntry& e, const char* why) {
    report_.skippedLines.push_back("line " + toDecimal(e.line) + ": " + e.text + " (" + why + ")");
  }

  // Remembers the folder for the sweep. It is called for deleted and scheduled files, so a folder
  // from which this run took nothing is considered only as a parent of another.
  void heldFileIn(const std::string& path) {
    std::string folder = parentOf(path);
    if (!folder.empty()) heldFolders_.insert(folder);
  }

  void removeFile(const LogEntry& e) {
    const std::string& path = e.path;
    view_.setDetail(path);
    if (spared_.count(comparable(path))) {
      skip(e, "the shared uninstaller stays for the other products that use it");
      return;
    }
    // Only what is still the file the setup put there: a link now at its name goes as a link,
    // and a path that leads elsewhere (a link, or a folder on the way that became one) is
    // not followed.
    const RemovalResult removed = removeNotFollowing(path, false, true);
    switch (removed.outcome) {
      case RemovalOutcome::Removed:
        ++report_.filesRemoved;
        heldFileIn(path);
        return;
      case RemovalOutcome::Missing: return;  // already gone
      case RemovalOutcome::WrongKind: skip(e, "a folder, not a file"); return;
      case RemovalOutcome::LeadsElsewhere:
        skip(e, "it leads elsewhere now, through a link or junction; left alone");
        heldFileIn(path);
        return;
      case RemovalOutcome::Failed: break;
    }
    const DWORD error = removed.systemCode;
    // In use: the system deletes it when it next starts.
    if ((error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED || error == ERROR_LOCK_VIOLATION) &&
        MoveFileExA(path.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT)) {
      report_.atRestart.push_back(path);
      pending_.insert(comparable(path));
      heldFileIn(path);
      return;
    }
    report_.failures.push_back(path + ": " + errorText(error));
  }

  void removeValue(const LogEntry& e) {
    const std::string shown = registryName(e) + (e.name.empty() ? " (default value)" : " value " + e.name);
    view_.setDetail(shown);
    HKEY key;
    LONG rc = RegOpenKeyExA(win32::predefinedRoot(e.root), e.path.c_str(), 0, KEY_SET_VALUE, &key);
    if (rc == ERROR_FILE_NOT_FOUND) return;
    if (rc != ERROR_SUCCESS) {
      report_.failures.push_back(shown + ": " + errorText(static_cast<DWORD>(rc)));
      return;
    }
    rc = RegDeleteValueA(key, e.name.empty() ? nullptr : e.name.c_str());
    RegCloseKey(key);
    if (rc == ERROR_SUCCESS) {
      ++report_.valuesRemoved;
      if (e.root == kRootLocalMachine && equalsIgnoreCase(e.path, win32::kSystemEnvironmentKey)) environmentChanged_ = true;
    } else if (rc != ERROR_FILE_NOT_FOUND) {
      report_.failures.push_back(shown + ": " + errorText(static_cast<DWORD>(rc)));
    }
  }

  // Empty keys go; a key below another goes first, so its parent may follow.
  void removeKeys(const std::vector<const LogEntry*>& keys) {
    std::vector<const LogEntry*> left = keys;
    bool progress = true;
    while (progress && !left.empty()) {
      progress = false;
      std::vector<const LogEntry*> next;
      for (const LogEntry* e : left) {
        view_.setDetail(registryName(*e));
        HKEY root = win32::predefinedRoot(e->root);
        HKEY key;
        if (RegOpenKeyExA(root, e->path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) continue;  // gone
        DWORD subkeys = 0, values = 0;
        LONG rc = RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values, nullptr,
                                   nullptr, nullptr, nullptr);
        RegCloseKey(key);
        // The count of values matters: RegDeleteKeyA refuses a key with subkeys but deletes one
        // that still holds values, which would take data the log does not name.
        if (rc == ERROR_SUCCESS && subkeys == 0 && values == 0) {
          rc = RegDeleteKeyA(root, e->path.c_str());
          if (rc == ERROR_SUCCESS) {
            ++report_.keysRemoved;
            progress = true;
          } else {
            // A refused key is reported once and not carried into the next pass.
            report_.failures.push_back(registryName(*e) + ": " + errorText(static_cast<DWORD>(rc)));
          }
          continue;
        }
        next.push_back(e);
      }
      left.swap(next);
    }
    // The log may name a key more than once, perhaps in different case; the set keeps the report
    // to one line for each.
    std::set<std::string> named;
    for (const LogEntry* e : left) {
      HKEY key;
      if (RegOpenKeyExA(win32::predefinedRoot(e->root), e->path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) continue;
      // The passes carry only the entries along, so the counts for the message are read afresh.
      DWORD subkeys = 0, values = 0;
      RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values, nullptr, nullptr, nullptr,
                       nullptr);
      RegCloseKey(key);
      std::string what = registryName(*e);
      if (!named.insert(comparable(what)).second) continue;
      std::string holds;
      if (values) holds = plural(static_cast<int>(values), "value", "values");
      // Two values and one subkey give "2 values and 1 subkey"; with no values the " and " is left
      // out.
      if (subkeys) holds += (holds.empty() ? "" : " and ") + plural(static_cast<int>(subkeys), "subkey", "subkeys");
      report_.keptKeys.push_back(what + " (still holds " + holds + " not installed by the setup)");
    }
  }

  // The setup's language table beside the log goes with it (the uninstaller has read it), as the
  // log does: never through a link.
  void removeLanguageFile() { removeNotFollowing(languageFileFor(logPath_), false, true); }

  void removeLogFile() {
    const RemovalResult removed = removeNotFollowing(logPath_, false, true);
    if (removed.outcome == RemovalOutcome::Removed) {
      report_.logRemoved = true;
      removeLanguageFile();
      heldFileIn(logPath_);
    } else if (removed.outcome == RemovalOutcome::LeadsElsewhere) {
      report_.failures.push_back(logPath_ + ": it leads elsewhere now, through a link or junction; left alone");
    } else if (removed.outcome == RemovalOutcome::Failed &&
               MoveFileExA(logPath_.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT)) {
      removeLanguageFile();
      report_.atRestart.push_back(logPath_);
      pending_.insert(comparable(logPath_));
      heldFileIn(logPath_);
    } else if (removed.outcome != RemovalOutcome::Missing) {
      report_.failures.push_back(logPath_ + ": " + errorText(removed.systemCode ? removed.systemCode : GetLastError()));
    }
    // The setup's record of what it installed lies beside the log and goes with it.
    removeNotFollowing(logPath_ + kInstallRecordSuffix, false, true);
  }

  // OnlyPending means that everything left in the folder is due to go at the restart, so the
  // folder can be scheduled as well.
  enum class Contents { Empty, OnlyPending, Other };

  Contents contentsOf(const std::string& folder) {
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA((folder + "\\*").c_str(), &data);
    // A folder that cannot be listed counts as occupied and so is kept.
    if (find == INVALID_HANDLE_VALUE) return Contents::Other;
    Contents result = Contents::Empty;
    do {
      std::string name = data.cFileName;
      if (name == "." || name == "..") continue;
      if (pending_.count(comparable(folder + "\\" + name))) {
        result = Contents::OnlyPending;
        continue;
      }
      // One foreign entry settles the answer, whatever was found before it.
      result = Contents::Other;
      break;
    } while (FindNextFileA(find, &data));
    FindClose(find);
    return result;
  }

  // Each folder that held a removed file, then its parents, while they are empty: never a
  // drive's root, a system or shell folder, or a link (its target is not ours to judge).
  void removeEmptyFolders() {
    std::vector<std::string> folders(heldFolders_.begin(), heldFolders_.end());
    auto depth = [](const std::string& p) { return std::count(p.begin(), p.end(), '\\') + std::count(p.begin(), p.end(), '/'); };
    std::stable_sort(folders.begin(), folders.end(),
                     [&](const std::string& a, const std::string& b) { return depth(a) > depth(b); });
    std::set<std::string> seen;
    for (std::string folder : folders) {
      while (!folder.empty() && !isDriveRoot(folder)) {
        const std::string key = comparable(folder);
        if (protected_.count(key) || !seen.insert(key).second) break;
        DWORD attributes = GetFileAttributesA(folder.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) {
          folder = parentOf(folder);
          continue;
        }
        if (!(attributes & FILE_ATTRIBUTE_DIRECTORY) || (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) break;
        Contents contents = contentsOf(folder);
        RemovalOutcome removed = contents == Contents::Empty ? removeNotFollowing(folder, true, true).outcome
                                                             : RemovalOutcome::Failed;
        // A folder that leads elsewhere now is not entered, and nor are its parents.
        if (removed == RemovalOutcome::LeadsElsewhere) break;
        if (removed == RemovalOutcome::Removed) {
          ++report_.foldersRemoved;
        } else if (contents == Contents::OnlyPending &&
                   MoveFileExA(folder.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT)) {
          report_.atRestart.push_back(folder);
          pending_.insert(key);
        } else {
          if (contents == Contents::Other) report_.keptFolders.push_back(folder);
          break;
        }
        folder = parentOf(folder);
      }
    }
  }

  void removeRegistration() {
    // Deleting this key also discards the log hash that checkLogTrust reads, so it belongs at the
    // very end.
    const std::string key = registrationKeyFor(log_.header.appname);
    if (key.empty()) return;
    LONG rc = RegDeleteKeyA(HKEY_LOCAL_MACHINE, key.c_str());
    if (rc == ERROR_SUCCESS) {
      report_.registrationRemoved = true;
    } else if (rc != ERROR_FILE_NOT_FOUND) {
      report_.failures.push_back("HKEY_LOCAL_MACHINE\\" + key + ": " + errorText(static_cast<DWORD>(rc)));
    }
  }

  const std::string logPath_;
  const UninstallLogContents& log_;
  RemovalView& view_;
  const std::set<std::string> protected_;
  std::set<std::string> spared_;
  std::set<std::string> heldFolders_;
  bool environmentChanged_ = false;
  std::set<std::string> pending_;  // comparable paths deleted at the next restart
  RemovalReport report_;
};

}  // namespace

std::string registrationKeyFor(const std::string& appname) {
  // True for an empty name and for one made only of backslashes. Callers must treat the empty
  // result as "no key", because removeRegistration deletes what is returned.
  if (appname.find_first_not_of('\\') == std::string::npos) return std::string();
  return kUninstallListKey + appname;
}

// Unverifiable covers a name that yields no key and a hash that is absent or empty; Changed means
// that a recorded hash differs. The recorded digits may be in either case. removeInstallation does
// not consult the result, so acting on it is up to the caller.
LogTrust checkLogTrust(const std::string& appname, const std::string& logBytes) {
  const std::string key = registrationKeyFor(appname);
  if (key.empty()) return LogTrust::Unverifiable;
  std::optional<std::string> recorded = win32::readRegistryString(HKEY_LOCAL_MACHINE, key, kUninstallLogHashValue);
  if (!recorded || recorded->empty()) return LogTrust::Unverifiable;
  return asciiLower(*recorded) == sha256Hex(logBytes) ? LogTrust::Verified : LogTrust::Changed;
}

// Runs on the calling thread and returns when the work is done; the view's processMessages is what
// keeps windows responsive meanwhile.
RemovalReport removeInstallation(const std::string& logPath, const UninstallLogContents& log, RemovalView& view) {
  return Removal(logPath, log, view).run();
}

}  // namespace tw
