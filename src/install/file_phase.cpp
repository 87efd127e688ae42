// The file phase: for every chosen component, its folders and its files from the data
// archive, with the file-exists question, replacement of files in use at the next restart and
// a log line for every installed file.
#include <windows.h>

#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <set>
#include <vector>

#include "install/existing_file_rule.h"
#include "install/install_phases.h"
#include "install/run_undo.h"
#include "package/archive_index.h"
#include "script/file_entry_key.h"
#include "script/ini_file.h"
#include "util/file_io.h"
#include "util/file_version_win32.h"
#include "util/registry_win32.h"
#include "util/text.h"

namespace tw {

namespace {

constexpr const char* kComponentKeys[] = {"desc", "groups", "required", "size", "defaultdir"};
constexpr char kNoComponentFolder[] = "%bla%";
constexpr char kComponentDirToken[] = "%componentdir%";
constexpr char kScratchName[] = "_mtwtmp.~";

bool isComponentKey(const std::string& key) {
  std::string lower = asciiLower(key);
  for (const char* k : kComponentKeys) {
    if (lower == k) return true;
  }
  return false;
}

// "X:\..." or "\\server\share...": a path that means the same wherever the setup runs.
bool isFullPath(const std::string& path) {
  auto sep = [](char c) { return c == '\\' || c == '/'; };
  if (path.size() >= 3 && ((path[0] | 0x20) >= 'a' && (path[0] | 0x20) <= 'z') && path[1] == ':' && sep(path[2]))
    return true;
  return path.size() >= 3 && sep(path[0]) && sep(path[1]) && !sep(path[2]);
}

// The path up to its last backslash; empty for a file at a drive's root.
std::string folderPartOf(const std::string& path) {
  size_t slash = path.find_last_of('\\');
  if (slash == std::string::npos) return {};
  std::string folder = path.substr(0, slash);
  if (folder.size() == 2 && folder[1] == ':') return {};
  return folder;
}

// A file name that can name no other file of its folder by another spelling: no short-name
// form, no trailing dot or space, no stream, no characters outside ASCII (whose case rules
// are the system's), no relative part.
bool plainName(const std::string& name) {
  if (name.empty() || name.back() == '.' || name.back() == ' ' || name == "." || name == "..") return false;
  for (char c : name) {
    if (c == '~' || c == ':' || c == '/' || c == '\\' || static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// No "." or ".." part and no forward slash: the path names the folder it spells out.
bool withoutRelativeParts(const std::string& path) {
  if (path.find('/') != std::string::npos) return false;
  for (size_t start = 0;;) {
    size_t end = path.find('\\', start);
    std::string part = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (part == "." || part == "..") return false;
    if (end == std::string::npos) return true;
    start = end + 1;
  }
}

// On the file at the name only: a link there, and the file it leads to, keep their attributes.
void setNormalAttributes(const std::string& path) { setNormalAttributesNotFollowing(path); }

// The backup is the setup's own file: it goes even when the target it was renamed from was
// read-only. A link someone put at its name goes as a link; what it leads to stays.
void deleteBackup(const std::string& bak) { removeNotFollowing(bak); }

std::string shortFormOf(const std::string& path) {
  char buffer[MAX_PATH + 1];
  DWORD n = GetShortPathNameA(path.c_str(), buffer, sizeof buffer);
  if (n == 0 || n > MAX_PATH) return path;
  return std::string(buffer, n);
}

bool isNtFamily() {
  OSVERSIONINFOA info = {};
  info.dwOSVersionInfoSize = sizeof info;
  return GetVersionExA(&info) && info.dwPlatformId == VER_PLATFORM_WIN32_NT;
}

int32_t saturatingAdd(int32_t a, int32_t b) {
  int64_t s = int64_t{a} + b;
  return s > INT32_MAX ? INT32_MAX : s < INT32_MIN ? INT32_MIN : static_cast<int32_t>(s);
}

enum class EntryEnd { Done, Aborted };

class FilePhase {
 public:
  explicit FilePhase(InstallContext& ctx)
      : ctx_(ctx),
        indexPath_(ctx.setup.tempFolder + "Data.idx"),
        scratchPath_(ctx.setup.tempFolder + kScratchName),
        pump_([&ctx] { ctx.view.processMessages(); }) {}

  PhaseOutcome run() {
    // The index copy does not change during the phase: read once, not once per entry.
    struct IndexHold {
      ArchiveExtractor& x;
      ~IndexHold() { x.releaseIndex(); }
    } hold{ctx_.extractor};
    if (ctx_.extractor.holdIndex(indexPath_, OpenMode::ReadOwn)) ctx_.extractor.planEntries(plannedEntries());
    noteEveryShippedTarget();
    for (const std::string& section : ctx_.componentSections) {
      if (component(section) == EntryEnd::Aborted) return PhaseOutcome::Aborted;
    }
    return PhaseOutcome::Completed;
  }

 private:
  // Every component's targets, chosen or not: an upgrade's clean-up never takes a file the
  // package still ships, only one it dropped.
  void noteEveryShippedTarget() {
    const int32_t count = ctx_.script.readInteger("Files", "Components", 0);
    for (int32_t n = 1; n <= count && n <= 1000; ++n) {
      const std::string section = ctx_.script.readString("Files", "C" + std::to_string(n), "");
      if (section.empty()) continue;
      const std::string folder = ctx_.script.readString(section, "defaultdir", kNoComponentFolder);
      for (const std::string& key : ctx_.script.keys(section)) {
        if (isComponentKey(key)) continue;
        if (std::optional<FileEntryKey> fields = splitFileEntryKey(key))
          ctx_.log.noteShipped(replaceAll(fields->target, kComponentDirToken, folder));
      }
    }
  }

  // The entries the phase will ask for, in order, so that their blocks are decoded ahead;
  // it stops where a component's keys do not pair, as the phase does.
  std::vector<std::string> plannedEntries() {
    std::vector<std::string> names;
    for (const std::string& section : ctx_.componentSections) {
      const std::vector<std::string> expanded = ctx_.script.keys(section);
      const std::vector<std::string> unexpanded = ctx_.entryNames.keys(section);
      if (expanded.size() != unexpanded.size()) break;
      for (size_t i = 0; i < expanded.size(); ++i) {
        if (isComponentKey(expanded[i])) continue;
        std::optional<FileEntryKey> rawFields = splitFileEntryKey(unexpanded[i]);
        if (!rawFields || !splitFileEntryKey(expanded[i])) continue;
        if (parseFileEntryFlags(ctx_.script.readString(section, expanded[i], "1000")).folder) continue;
        names.push_back(rawFields->target);
      }
    }
    return names;
  }

  EntryEnd component(const std::string& section) {
    const std::string folder = ctx_.script.readString(section, "defaultdir", kNoComponentFolder);
    const std::vector<std::string> expanded = ctx_.script.keys(section);
    const std::vector<std::string> unexpanded = ctx_.entryNames.keys(section);
    // The two lists pair by position only while the expansion kept every key a key of its
    // own; a value holding "=" or a line break would shift them, and a wrong pairing would
    // install one entry's data under another entry's name.
    bool paired = expanded.size() == unexpanded.size();
    for (size_t i = 0; paired && i < expanded.size(); ++i) {
      std::string k = unexpanded[i];
      VarChange(k, ctx_.pathValues);
      paired = k == expanded[i];
    }
    if (!paired) {
      ask(ctx_, RunMessageId::KeysDoNotPair, section);
      return EntryEnd::Aborted;
    }
    for (size_t i = 0; i < expanded.size(); ++i) {
      if (isComponentKey(expanded[i])) continue;
      if (fileEntry(section, folder, expanded[i], unexpanded[i]) == EntryEnd::Aborted) return EntryEnd::Aborted;
    }
    return EntryEnd::Done;
  }

  EntryEnd fileEntry(const std::string& section, const std::string& folder, const std::string& key,
                     const std::string& rawKey) {
    // 1. Keys that are not two quoted fields name nothing (twpack check warns of them).
    std::optional<FileEntryKey> fields = splitFileEntryKey(key);
    std::optional<FileEntryKey> rawFields = splitFileEntryKey(rawKey);
    if (!fields || !rawFields) return EntryEnd::Done;
    std::string target = replaceAll(fields->target, kComponentDirToken, folder);
    const std::string& entryName = rawFields->target;
    if (!isFullPath(target)) {
      ask(ctx_, RunMessageId::TargetNotFullPath, "\"" + entryName + "\" (" + target + ")");
      return EntryEnd::Aborted;
    }
    // 2, 3.
    ensureFolder(target);
    FileEntryFlags flags = parseFileEntryFlags(ctx_.script.readString(section, key, "1000"));
    // 4. A folder entry: nothing else happens. The folder goes at the removal once it is empty,
    // logged or not: it holds no logged file that would take it along.
    if (flags.folder) {
      if (!folderExists(target) && makeFolder(target)) ctx_.log.writeLine(formatFolderLine(target));
      placed_.insert(asciiLower(target));
      return EntryEnd::Done;
    }
    // 5 to 8.
    ctx_.view.setDetail(target);
    if (flags.selfRegister) ctx_.registerFiles.push_back(target);
    bool noLog = !flags.logged;
    ctx_.view.processMessages();
    // A cancel confirmed just now has already removed the setup's temporary folder, and with
    // it the index this entry would be read from: the run stops before the entry, not on an
    // error after it.
    if (ctx_.state.CancelRequested) return EntryEnd::Aborted;
    ensureFolder(target);
    // 9, 10.
    EntryEnd end = attempts(target, entryName, flags, noLog);
    if (end == EntryEnd::Aborted) return end;
    // 11.
    if (!noLog) ctx_.log.writeLine(formatFileLine(target));
    ProgressState& st = ctx_.state;
    st.CurFileBytes = 0;
    st.DoneBytes = saturatingAdd(st.DoneBytes, ctx_.extractor.CurrentEntrySize());
    ctx_.view.repaintGauge();
    ctx_.view.processMessages();
    return st.CancelRequested ? EntryEnd::Aborted : EntryEnd::Done;
  }

  EntryEnd attempts(std::string& target, const std::string& entryName, const FileEntryFlags& flags, bool& noLog) {
    ProgressState& st = ctx_.state;
    UndoJournal& journal = ctx_.journal;
    bool resume = false;
    bool deletedOnce = false;
    bool replacingAtRestart = false;
    std::string inUse;  // the file in use that the copy under target replaces at the restart
    // Each look for a file that is not there costs a search of its folder on some systems; in a
    // new folder the backup, the rename and the attributes have nothing to act on.
    bool empty = nothingThereYet(target);
    for (;;) {
      const std::string bak = target + ".bak";
      placed_.insert(asciiLower(target));
      // A resumed attempt goes on with the part it wrote: that is no file to back up, and the
      // backup it made of the earlier file stays.
      if (!empty && !resume) {
        // A backup someone left there comes back if the run is undone; so does the target.
        if (!journal.enabled())
          deleteBackup(bak);
        else if (pathExists(bak))
          journal.setAside(bak);
        if (flags.backup) backUp(target, bak);
        setNormalAttributes(target);
      }
      empty = false;

      ExtractResult result;
      try {
        result = ctx_.extractor.ExtractArchiveEntry(indexPath_, ctx_.setup.sourceFolder, entryName, scratchPath_,
                                                    target, resume, st.CurFileBytes, pump_);
      } catch (const IoError& e) {
        if (e.path() == target) journal.fileMade(target);
        return writeFailed(target, e);
      } catch (const std::exception& e) {
        // A malformed index line: the package's data is damaged.
        if (ctx_.recording()) record(ctx_, "write", target, "failed", std::string("the index is damaged: ") + e.what());
        ask(ctx_, RunMessageId::CorruptData, "108");
        return EntryEnd::Aborted;
      }

      // Past its index check the extraction writes only where nothing was (or, resumed, where
      // it wrote before): what it leaves at the target is the run's.
      if (resume || (result != ExtractResult::IndexMissing && result != ExtractResult::TargetExists))
        journal.fileMade(target);
      switch (result) {
        case ExtractResult::Extracted:
          // Undoable, the backup stays until the run completes.
          if (flags.backup && !journal.enabled()) deleteBackup(bak);
          if (replacingAtRestart) scheduleDelayedMoves(inUse, target);
          if (ctx_.recording()) {
            const std::string bytes = toDecimal(ctx_.extractor.CurrentEntrySize()) + " bytes";
            if (replacingAtRestart)
              record(ctx_, "replace-at-restart", inUse, "scheduled", bytes + " in " + target + "; the file is in use");
            else
              record(ctx_, "write", target, "ok", deletedOnce ? bytes + " over the existing file" : bytes);
          }
          return EntryEnd::Done;
        case ExtractResult::TargetExists:
          // A name no file answers to is a link leading elsewhere (or nowhere) that the system
          // would follow: never written through, never taken for a file in use.
          if (deletedOnce && !pathExists(target)) return nameLeadsElsewhere(target);
          if (deletedOnce) {
            // In use: it cannot be deleted, so the new copy waits beside it for the restart.
            if (replacingAtRestart) {
              // The name for the new copy was taken after all.
              if (ctx_.recording())
                record(ctx_, "replace-at-restart", inUse, "failed", "the file is in use and " + target + " exists");
              ask(ctx_, RunMessageId::RestartNameTaken, target);
              return EntryEnd::Aborted;
            }
            if (!replaceAtRestart(target)) return EntryEnd::Aborted;
            inUse = target;
            target = newNameOf(inUse);
            replacingAtRestart = true;
            noLog = true;
            continue;
          }
          switch (fileExistsAnswer(flags, target, entryName)) {
            case 1:
              // Undoable, the file found is set aside, not deleted; one that cannot be moved is
              // as one that cannot be deleted: in use.
              if (journal.enabled()) {
                journal.setAside(target);
              } else if (removeNotFollowing(target).outcome == RemovalOutcome::LeadsElsewhere) {
                // A link at the target's name goes itself, never what it leads to.
                return nameLeadsElsewhere(target);
              }
              deletedOnce = true;
              continue;
            case 3:
              return EntryEnd::Aborted;
            default:
              // Skip (or no answer): the file that is there stays.
              if (st.ExistsAnswer == 2) noLog = true;
              if (ctx_.recording())
                record(ctx_, "skip", target, "skipped",
                       !ruleReason_.empty() ? ruleReason_
                       : st.SkipAll         ? "the file exists (skip all)"
                                            : "the file exists");
              return EntryEnd::Done;
          }
        case ExtractResult::VolumeNeeded:
          for (;;) {
            MessageAnswer a = ask(ctx_, RunMessageId::NextDisk);
            st.ExistsAnswer = a == MessageAnswer::Ok ? 1 : 2;
            if (a != MessageAnswer::Ok) {
              // What was copied of the entry so far is of no further use.
              if (ctx_.recording())
                record(ctx_, "write", target, "failed", "the next disk was not given: " + ctx_.extractor.PendingVolumePath());
              deleteFile(scratchPath_);
              return EntryEnd::Aborted;
            }
            // A cancel confirmed at another window while the box was shown shut the setup down,
            // and the entry's copied part went with the temporary folder.
            if (cancelledMeanwhile()) return EntryEnd::Aborted;
            if (fileExists(ctx_.extractor.PendingVolumePath())) break;
          }
          resume = true;
          continue;
        case ExtractResult::ArchiveMissing: {
          MessageAnswer a = ask(ctx_, RunMessageId::ArchiveMissing, ctx_.setup.sourceFolder + "Data.*");
          st.ExistsAnswer = a == MessageAnswer::Ok ? 1 : 2;
          if (a != MessageAnswer::Ok) failed(target, result);
          if (a != MessageAnswer::Ok || cancelledMeanwhile()) return EntryEnd::Aborted;
          resume = false;
          continue;
        }
        case ExtractResult::DiskFull:
          failed(target, result);
          ask(ctx_, RunMessageId::DiskFull);
          return EntryEnd::Aborted;
        case ExtractResult::Damaged:
          failed(target, result);
          ask(ctx_, RunMessageId::CorruptData, "108");
          return EntryEnd::Aborted;
        case ExtractResult::DigestMismatch:
          // Complete, but not the bytes that were packed; the extraction removed it.
          failed(target, result);
          ask(ctx_, RunMessageId::CorruptData, "108 (" + target + ")");
          return EntryEnd::Aborted;
        case ExtractResult::IndexMissing:
          failed(target, result);
          ask(ctx_, RunMessageId::IndexMissing, indexPath_);
          return EntryEnd::Aborted;
        default:
          // Not in the index, another extraction running, an index that cannot be opened: the
          // entry is passed over.
          failed(target, result);
          return EntryEnd::Done;
      }
    }
  }

  // The folder of a target, made when missing.
  void ensureFolder(const std::string& path) {
    std::string folder = folderPartOf(path);
    if (!folder.empty() && !folderExists(folder) && makeFolder(folder) && withoutRelativeParts(folder))
      madeFolders_.insert(asciiLower(folder));
  }

  bool makeFolder(const std::string& folder) {
    const bool made = makeFolderChainNoted(ctx_, folder);
    record(ctx_, "create-folder", folder, made ? "ok" : "failed");
    return made;
  }

  // A target in a folder this phase made that no entry before it placed: nothing is there yet,
  // neither the target nor its backup.
  bool nothingThereYet(const std::string& target) const {
    size_t slash = target.find_last_of('\\');
    if (slash == std::string::npos || !plainName(target.substr(slash + 1))) return false;
    const std::string lower = asciiLower(target);
    return madeFolders_.count(lower.substr(0, slash)) && !placed_.count(lower);
  }

  // The existing target moves aside as its backup; nothing to record when there is none.
  void backUp(const std::string& target, const std::string& bak) {
    if (ctx_.journal.enabled() ? ctx_.journal.setAsideAs(target, bak) : MoveFileA(target.c_str(), bak.c_str()) != 0) {
      record(ctx_, "backup", target, "ok", bak);
      return;
    }
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND && ctx_.recording())
      record(ctx_, "backup", target, "failed", win32::systemErrorText(error));
  }

  // An entry the extraction could not finish, for the reason its result gives.
  void failed(const std::string& target, ExtractResult result) {
    record(ctx_, "write", target, "failed", describeExtractResult(result));
  }

  bool cancelledMeanwhile() {
    ctx_.view.processMessages();
    if (!ctx_.state.CancelRequested) return false;
    deleteFile(scratchPath_);
    return true;
  }

  static std::string oldNameOf(const std::string& t) { return t.substr(0, t.size() - 3) + "old"; }
  static std::string newNameOf(const std::string& t) { return t.substr(0, t.size() - 3) + "new"; }

  // The answer to an existing target: 1 Overwrite, 2 Skip, 3 Cancel, kept in ExistsAnswer.
  int32_t fileExistsAnswer(const FileEntryFlags& flags, const std::string& target, const std::string& entryName) {
    ProgressState& st = ctx_.state;
    ruleReason_.clear();
    if (flags.backup) {
      st.ExistsAnswer = 1;
      return 1;
    }
    if (ctx_.view.decidesExistingFilesByRule()) {
      const ExistingFileDecision d = decideExistingFile(packageFacts(entryName, target), installedFacts(target));
      st.ExistsAnswer = d.replace ? 1 : 2;
      if (d.replace)
        record(ctx_, "replace", target, "ok", d.why);
      else
        ruleReason_ = d.why;
      return st.ExistsAnswer;
    }
    if (!st.OverwriteAll && !st.SkipAll) ctx_.view.askFileExists(target);
    if (st.OverwriteAll) st.ExistsAnswer = 1;
    if (st.SkipAll) st.ExistsAnswer = 2;
    return st.ExistsAnswer;
  }

  static FileFacts installedFacts(const std::string& target) {
    return FileFacts{win32::fileVersionOf(target), lastWriteTimeAsDos(target)};
  }

  // The package's side: its entry's time stamp, and its version when the installed file has
  // one to compare with (the entry is then extracted beside the scratch file, read and deleted).
  FileFacts packageFacts(const std::string& entryName, const std::string& target) {
    FileFacts facts;
    try {
      File index = File::open(indexPath_, OpenMode::ReadOwn);
      if (std::optional<std::string> line = findIndexLine(index, entryName))
        facts.dosTime = static_cast<uint32_t>(parseIndexLine(*line, indexPath_).time);
    } catch (const std::exception&) {
      // The extraction that follows meets the same fault and reports it.
    }
    if (!win32::fileVersionOf(target)) return facts;
    const std::string side = scratchPath_ + "v";
    int32_t bytes = 0;
    try {
      if (ctx_.extractor.ExtractArchiveEntry(indexPath_, ctx_.setup.sourceFolder, entryName, scratchPath_, side, false,
                                             bytes, pump_) == ExtractResult::Extracted)
        facts.version = win32::fileVersionOf(side);
    } catch (const std::exception&) {
    }
    deleteFile(side);
    return facts;
  }

  // The rename list for the next restart: Wininit.ini for the systems that read it; false
  // (after the message) when the name for the new copy is taken.
  bool replaceAtRestart(const std::string& t) {
    if (ctx_.journal.enabled())
      ctx_.journal.setAside(t + ".bak");
    else
      deleteBackup(t + ".bak");
    const std::string o = oldNameOf(t), n = newNameOf(t);
    if (pathExists(n)) {
      // The copy would meet the same obstacle under N; asking again would never end.
      if (ctx_.recording()) record(ctx_, "replace-at-restart", t, "failed", "the file is in use and " + n + " exists");
      ask(ctx_, RunMessageId::RestartNameTaken, n);
      return false;
    }
    const std::string wininitPath = ctx_.setup.windowsFolder + "wininit.ini";
    try {
      IniFile wininit = IniFile::load(wininitPath);
      wininit.setValue("Rename", shortFormOf(o), shortFormOf(t));
      wininit.setValue("Rename", shortFormOf(t), shortFormOf(n));
      setAsideBeforeReplacing(ctx_, wininitPath);
      wininit.save();
    } catch (const IoError&) {
      // The NT family never reads the file; its delayed moves below do the work there.
      ctx_.journal.putBack(wininitPath);
    }
    ctx_.restartScheduled = true;
    ctx_.view.proposeRestart();
    return true;
  }

  // The NT family reads no Wininit.ini: the same two renames, in the same order, as the
  // system's moves at the next restart, once the new copy is complete.
  void scheduleDelayedMoves(const std::string& t, const std::string& n) {
    if (!isNtFamily()) return;
    const std::string o = oldNameOf(t);
    ctx_.journal.restartMovesListed({t, n});
    MoveFileExA(t.c_str(), o.c_str(), MOVEFILE_DELAY_UNTIL_REBOOT | MOVEFILE_REPLACE_EXISTING);
    MoveFileExA(n.c_str(), t.c_str(), MOVEFILE_DELAY_UNTIL_REBOOT | MOVEFILE_REPLACE_EXISTING);
  }

  // The target's name is a link this system cannot remove as a link: named, the run aborted.
  EntryEnd nameLeadsElsewhere(const std::string& target) {
    if (ctx_.recording()) record(ctx_, "write", target, "failed", "the name leads elsewhere, through a link");
    ask(ctx_, RunMessageId::FileNotWritten, target);
    return EntryEnd::Aborted;
  }

  // The target (or the scratch file) cannot be created or written: named, a partial target
  // removed, the run aborted.
  EntryEnd writeFailed(const std::string& target, const IoError& e) {
    if (e.path() == target) deleteFile(target);
    if (ctx_.recording()) record(ctx_, "write", target, "failed", e.what());
    if (e.diskFull())
      ask(ctx_, RunMessageId::DiskFull);
    else
      ask(ctx_, RunMessageId::FileNotWritten, e.path());
    return EntryEnd::Aborted;
  }

  InstallContext& ctx_;
  std::string ruleReason_;  // why the rule kept the existing file, for its log line
  // The folders this phase made and the targets it placed (files and folders), lower case.
  std::set<std::string> madeFolders_;
  std::set<std::string> placed_;
  const std::string indexPath_;
  const std::string scratchPath_;
  const ArchiveExtractor::Pump pump_;
};

}  // namespace

PhaseOutcome runFilePhase(InstallContext& ctx) { return FilePhase(ctx).run(); }

}  // namespace tw
