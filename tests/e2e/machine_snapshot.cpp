/*
 * Records folders and registry trees as lines in one sorted map and compares two such maps.
 * takeSnapshot sends each place to addFolder or addKey, which write lower-cased names behind a
 * letter for the kind, so a mere change of case is no difference. leftSince takes the second
 * snapshot itself, has snapshotDifferences compare it with the first and drops the expected lines.
 * Both snapshots must come from the same list of places, or whole trees appear as new or gone.
 */
#include "machine_snapshot.h"

#include <shlobj.h>

#include <algorithm>

#include "util/file_io.h"
#include "util/sha256.h"
#include "util/text.h"

namespace tw::test {

namespace {

// The folder itself gets no line, only what lies in it, so a missing folder and an empty one both
// add nothing. A subfolder's D line is written by the call for its parent, even when recursive is
// false.
void addFolder(Snapshot& s, const std::string& folder, bool recursive) {
  WIN32_FIND_DATAA data;
  HANDLE find = FindFirstFileA((folder + "\\*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    const std::string name = data.cFileName;
    if (name == "." || name == "..") continue;
    const std::string path = folder + "\\" + name;
    const std::string shown = asciiLower(path);
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      s["D " + shown] = "";
      if (recursive) addFolder(s, path, true);
      continue;
    }
    // The high half is widened before the shift, as a DWORD has only 32 bits: high 1 and low 0
    // give 4294967296.
    const uint64_t size = (uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
    const uint64_t time = (uint64_t{data.ftLastWriteTime.dwHighDateTime} << 32) | data.ftLastWriteTime.dwLowDateTime;
    std::string state = toDecimal(static_cast<int64_t>(size)) + " bytes, written " + toDecimal(static_cast<int64_t>(time));
    // Contents of the files a setup could have put there; a system folder's large files by size and time.
    if (size <= 4 * 1024 * 1024) {
      // A file that can't be opened keeps its line with size and time, so its coming, going or
      // rewriting is still noticed.
      try {
        state += ", " + sha256Hex(readWholeFile(path));
      } catch (const IoError&) {
        state += ", unreadable";
      }
    }
    s["F " + shown] = state;
  } while (FindNextFileA(find, &data));
  FindClose(find);
}

// A key that can't be opened adds nothing. Each value is read in two calls, the first for the size
// of its data and the second for the data.
void addKey(Snapshot& s, HKEY root, const std::string& rootName, const std::string& path) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return;
  const std::string shown = asciiLower(rootName + "\\" + path);
  s["K " + shown] = "";
  for (DWORD i = 0;; ++i) {
    // A value name has at most 16383 characters, which leaves room for the terminator.
    char name[16384];
    DWORD nameSize = sizeof name;
    DWORD type = 0, dataSize = 0;
    LONG rc = RegEnumValueA(key, i, name, &nameSize, nullptr, &type, nullptr, &dataSize);
    if (rc != ERROR_SUCCESS) break;
    std::string bytes(dataSize, '\0');
    // The call above replaced nameSize with the length of the name; it has to be the buffer's size
    // again for the second call.
    nameSize = sizeof name;
    if (RegEnumValueA(key, i, name, &nameSize, nullptr, &type, reinterpret_cast<BYTE*>(&bytes[0]), &dataSize) !=
        ERROR_SUCCESS)
      break;
    bytes.resize(dataSize);
    // A key's default value has an empty name, so its line ends with the backslash.
    s["V " + shown + "\\" + asciiLower(std::string(name, nameSize))] = "type " + toDecimal(type) + ", " + sha256Hex(bytes);
  }
  std::vector<std::string> subkeys;
  for (DWORD i = 0;; ++i) {
    char name[256];
    DWORD nameSize = sizeof name;
    if (RegEnumKeyExA(key, i, name, &nameSize, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    subkeys.emplace_back(name, nameSize);
  }
  RegCloseKey(key);
  // The names were collected first and the key closed, so the recursion holds no handles open
  // however deep the tree is. An empty path must not put a backslash before the subkey.
  for (const std::string& sub : subkeys) addKey(s, root, rootName, path.empty() ? sub : path + "\\" + sub);
}

// leftSince searches for these names in lower case, as in "hklm\\software\\marlowen", so a change
// here has to be made there too.
std::string rootNameOf(HKEY root) {
  if (root == HKEY_LOCAL_MACHINE) return "HKLM";
  if (root == HKEY_CURRENT_USER) return "HKCU";
  return "HKCR";
}

}  // namespace

// A set root makes a place a registry key; otherwise it is a folder. Places that overlap do no
// harm, as the same name lands on the same map entry.
Snapshot takeSnapshot(const std::vector<SnapshotPlace>& places) {
  Snapshot s;
  for (const SnapshotPlace& p : places) {
    if (p.root)
      addKey(s, p.root, rootNameOf(p.root), p.key);
    else
      addFolder(s, p.folder, p.recursive);
  }
  return s;
}

// Lines that went or changed come first, in the order of the map, and the new ones follow.
std::vector<std::string> snapshotDifferences(const Snapshot& before, const Snapshot& after) {
  std::vector<std::string> out;
  for (const auto& [what, state] : before) {
    auto it = after.find(what);
    if (it == after.end())
      out.push_back("- " + what);
    else if (it->second != state)
      out.push_back("~ " + what + " (" + state + " -> " + it->second + ")");
  }
  for (const auto& [what, state] : after) {
    if (!before.count(what)) out.push_back("+ " + what);
  }
  return out;
}

std::string shellFolder(int kind) {
  char buffer[MAX_PATH];
  // TRUE creates the folder if it is missing, so asking for the path can itself change the
  // machine; machinePlaces does so before the snapshot is taken.
  return SHGetSpecialFolderPathA(nullptr, buffer, kind, TRUE) ? std::string(buffer) : std::string();
}

std::vector<SnapshotPlace> machinePlaces(const std::string& folder, bool sessionManager) {
  std::vector<SnapshotPlace> places = {SnapshotPlace::folderTree(folder),
                                       SnapshotPlace::folderTree(shellFolder(CSIDL_WINDOWS), false)};
  for (int kind : {CSIDL_PROGRAMS, CSIDL_COMMON_PROGRAMS, CSIDL_DESKTOPDIRECTORY, CSIDL_COMMON_DESKTOPDIRECTORY})
    places.push_back(SnapshotPlace::folderTree(shellFolder(kind)));
  for (const char* key : {"Software", "Environment"}) places.push_back(SnapshotPlace::keyTree(HKEY_CURRENT_USER, key));
  places.push_back(SnapshotPlace::keyTree(HKEY_LOCAL_MACHINE, "Software"));
  // The Environment key lies below Session Manager, so the wider tree replaces the narrower one
  // and nothing is listed twice.
  places.push_back(SnapshotPlace::keyTree(HKEY_LOCAL_MACHINE, sessionManager
                                                                  ? "System\\CurrentControlSet\\Control\\Session Manager"
                                                                  : "System\\CurrentControlSet\\Control\\Session Manager\\Environment"));
  return places;
}

std::vector<std::string> leftSince(const Snapshot& before, const std::vector<SnapshotPlace>& places,
                                   bool uninstallerCounts) {
  std::vector<std::string> left = snapshotDifferences(before, takeSnapshot(places));
  const std::string shared = asciiLower(shellFolder(CSIDL_WINDOWS) + "\\unmarlowen.exe");
  auto byDesign = [&](const std::string& l) {
    const bool uninstaller = l.find(shared) != std::string::npos || l.find("hklm\\software\\marlowen") != std::string::npos;
    // Two tests for .desktop are needed because a "~" line goes on with " (old -> new)" after the
    // name, while "+" and "-" lines end with it. The length check keeps size() - 8 from wrapping
    // below zero.
    return (uninstaller && !uninstallerCounts) || l.find(".desktop ") != std::string::npos ||
           (l.size() > 8 && l.substr(l.size() - 8) == ".desktop") ||
           l.find("hkcu\\software\\wine\\") != std::string::npos;
  };
  left.erase(std::remove_if(left.begin(), left.end(), byDesign), left.end());
  return left;
}

}  // namespace tw::test
