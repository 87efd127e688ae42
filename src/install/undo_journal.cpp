/*
 * Keeps the changes of an installation run as a list of entries and plays it backwards when the
 * run is undone. The noting methods append to entries_ in the order they are called, and rollBack
 * walks from the end, so a file noted after its folder goes before it. File and folder steps act
 * on the disk here; registry keys and values, registrations and restart moves go to the UndoSystem
 * passed in. commit walks the same list only to delete the files set aside. Both leave the list
 * empty, so whichever is called first settles the run.
 */
#include "install/undo_journal.h"

#include "util/file_io.h"
#include "util/path.h"
#include "util/text.h"

namespace tw {

namespace {

constexpr char kAsideSuffix[] = ".tw-undo";
// The first name has no number, so the names tried run from ".tw-undo" through ".tw-undo2" to
// ".tw-undo100".
constexpr int kAsideNames = 100;

// "C:\a\\" becomes "C:\a", but "C:\" keeps its backslash, since "C:" alone means the drive's
// current folder.
std::string withoutTrailingSeparator(std::string p) {
  while (p.size() > 1 && (p.back() == '\\' || p.back() == '/') && !(p.size() == 3 && p[1] == ':')) p.pop_back();
  return p;
}

// The name a restart list gives a file, as a path: without "\??\" (and a destination's "!").
std::string plainRestartName(std::string_view s) {
  if (!s.empty() && s[0] == '!') s.remove_prefix(1);
  if (s.substr(0, 4) == "\\??\\") s.remove_prefix(4);
  return asciiLower(s);
}

}  // namespace

void UndoJournal::fileMade(const std::string& path) {
  if (!enabled_) return;
  UndoEntry e;
  e.kind = UndoKind::FileMade;
  e.path = path;
  entries_.push_back(std::move(e));
}

bool UndoJournal::setAside(const std::string& path) {
  // The move is tried first: on some systems each look for a name that is not there searches
  // the whole folder.
  for (int n = 1; n <= kAsideNames; ++n) {
    const std::string aside = path + kAsideSuffix + (n == 1 ? std::string() : toDecimal(n));
    if (setAsideAs(path, aside)) return true;
    // The move also fails when there was nothing to move; that counts as success, and no entry is
    // made.
    if (!pathExists(path)) return true;
    // The name aside is taken: the next one; anything else (in use, refused) leaves the file.
    if (!pathExists(aside)) return false;
  }
  return false;
}

// The move and its entry do not depend on enabled_, so a kept file waits for rollBack, commit or
// putBack in either case. The entry is added only after the rename worked; otherwise the rollback
// would look for a file that was never moved.
bool UndoJournal::setAsideAs(const std::string& path, const std::string& aside) {
  if (!renameToNewName(path, aside)) return false;
  UndoEntry e;
  e.kind = UndoKind::FileSetAside;
  e.path = path;
  e.aside = aside;
  entries_.push_back(std::move(e));
  return true;
}

bool UndoJournal::putBack(const std::string& path) {
  // Searched from the end, so with two set-asides of one path the later file comes back. The path
  // must be spelled as it was given to setAside: the comparison heeds case.
  for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
    if (it->kind != UndoKind::FileSetAside || it->path != path) continue;
    // Whatever a failed change left at the name has to go before the move back. On either failure
    // the entry stays, and rollBack can still try it.
    if (pathExists(path) && removeNotFollowing(path).outcome != RemovalOutcome::Removed) return false;
    if (!renameToNewName(it->aside, path)) return false;
    // A reverse iterator's base() is one element further on, so the next one's base() is the entry
    // found: for index 3, it.base() is index 4 and std::next(it).base() index 3.
    entries_.erase(std::next(it).base());
    return true;
  }
  return false;
}

std::vector<std::string> UndoJournal::missingFolders(const std::string& folder) {
  std::vector<std::string> missing;
  std::string p = withoutTrailingSeparator(folder);
  // Climbs from the innermost folder until one exists. For "C:\a\b\c" with only "C:\a" there, it
  // yields "C:\a\b", then "C:\a\b\c".
  while (!p.empty() && !folderExists(p)) {
    missing.insert(missing.begin(), p);
    const size_t slash = p.find_last_of("\\/");
    // A drive or a share's root is not made by anyone.
    if (slash == std::string::npos || slash == 0 || (slash == 2 && p[1] == ':')) break;
    p = p.substr(0, slash);
  }
  return missing;
}

void UndoJournal::foldersMade(const std::vector<std::string>& missingBefore) {
  if (!enabled_) return;
  for (const std::string& folder : missingBefore) {
    // Looked up again because a chain may have been made only in part; a folder that was never
    // made gets no entry. The outermost comes first in the list, so the rollback removes the
    // innermost first.
    if (!folderExists(folder)) continue;
    UndoEntry e;
    e.kind = UndoKind::FolderMade;
    e.path = folder;
    entries_.push_back(std::move(e));
  }
}

void UndoJournal::keyMade(int32_t root, const std::string& key) {
  if (!enabled_) return;
  UndoEntry e;
  e.kind = UndoKind::KeyMade;
  e.root = root;
  e.path = key;
  entries_.push_back(std::move(e));
}

void UndoJournal::valueChanging(int32_t root, const std::string& key, const std::string& name,
                                const std::optional<PriorValue>& prior, bool environment) {
  if (!enabled_) return;
  UndoEntry e;
  e.kind = UndoKind::ValueChanged;
  e.root = root;
  e.path = key;
  e.name = name;
  e.prior = prior;
  e.environment = environment;
  entries_.push_back(std::move(e));
}

void UndoJournal::registered(const std::string& path) {
  if (!enabled_) return;
  UndoEntry e;
  e.kind = UndoKind::Registered;
  e.path = path;
  entries_.push_back(std::move(e));
}

void UndoJournal::restartMovesListed(const std::vector<std::string>& sources) {
  if (!enabled_) return;
  UndoEntry e;
  e.kind = UndoKind::RestartMoves;
  e.sources = sources;
  entries_.push_back(std::move(e));
}

// The reason travels in aside, and rollBack reports it as a failed step. It must not be empty,
// since an empty reason reads there as success.
void UndoJournal::cannotUndo(const std::string& what, const std::string& why) {
  if (!enabled_) return;
  UndoEntry e;
  e.kind = UndoKind::NotUndoable;
  e.path = what;
  e.aside = why;
  entries_.push_back(std::move(e));
}

std::vector<UndoStep> UndoJournal::rollBack(UndoSystem& system) {
  std::vector<UndoStep> steps;
  bool environment = false;
  // An empty why means the step succeeded, the same convention as the texts UndoSystem returns,
  // which can therefore be passed straight in.
  auto step = [&steps](const char* action, const std::string& target, const std::string& why) {
    steps.push_back(UndoStep{action, target, why.empty(), why});
  };
  for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
    const UndoEntry& e = *it;
    switch (e.kind) {
      case UndoKind::FileMade: {
        // A file already missing needs no undoing and gives no step at all.
        const RemovalResult r = removeNotFollowing(e.path);
        if (r.outcome == RemovalOutcome::Removed)
          step("remove", e.path, "");
        else if (r.outcome != RemovalOutcome::Missing)
          step("remove", e.path, r.outcome == RemovalOutcome::LeadsElsewhere ? "the name leads elsewhere, through a link"
                                 : r.outcome == RemovalOutcome::WrongKind    ? "a folder is there now"
                                                                             : "the file cannot be deleted (in use?)");
        break;
      }
      case UndoKind::FileSetAside: {
        // What the run put at the name is its own; the file it found goes back there.
        if (pathExists(e.path)) {
          const RemovalResult r = removeNotFollowing(e.path);
          if (r.outcome != RemovalOutcome::Removed && r.outcome != RemovalOutcome::Missing) {
            // The earlier file stays under its aside name, and the step gives that name so that it
            // can be found.
            step("restore", e.path, "the new file cannot be deleted (in use?); the earlier one is kept as " + e.aside);
            break;
          }
        }
        if (renameToNewName(e.aside, e.path))
          step("restore", e.path, "");
        else
          step("restore", e.path,
               pathExists(e.aside) ? "the earlier file cannot be moved back from " + e.aside
                                   : "the earlier file, kept as " + e.aside + ", is gone");
        break;
      }
      case UndoKind::FolderMade: {
        const RemovalResult r = removeNotFollowing(e.path, true);
        if (r.outcome == RemovalOutcome::Removed)
          step("remove-folder", e.path, "");
        else if (r.outcome != RemovalOutcome::Missing)
          step("remove-folder", e.path, "the folder is not empty: it holds something the setup did not put there");
        break;
      }
      case UndoKind::KeyMade:
        step("delete-key", e.path, system.deleteKey(e.root, e.path));
        break;
      case UndoKind::ValueChanged:
        step(e.prior ? "restore-value" : "delete-value", e.path + "\\" + (e.name.empty() ? "(Default)" : e.name),
             system.restoreValue(e.root, e.path, e.name, e.prior));
        // Set even if restoring the value failed; the flag only gathers the entries, so that one
        // announcement after the loop serves them all.
        environment = environment || e.environment;
        break;
      case UndoKind::Registered:
        step("unregister", e.path, system.unregister(e.path));
        break;
      case UndoKind::NotUndoable:
        step("restore", e.path, e.aside);
        break;
      case UndoKind::RestartMoves: {
        std::string shown;
        for (const std::string& source : e.sources) shown += (shown.empty() ? "" : ", ") + source;
        step("withdraw-restart", shown, system.withdrawRestartMoves(e.sources));
        break;
      }
    }
  }
  if (environment) system.announceEnvironmentChange();
  // Failed entries go too: a second rollBack would do nothing, and the returned steps are the only
  // record of them.
  entries_.clear();
  return steps;
}

std::vector<UndoStep> UndoJournal::commit() {
  std::vector<UndoStep> failed;
  for (const UndoEntry& e : entries_) {
    if (e.kind != UndoKind::FileSetAside) continue;
    // A kept file that is already missing is no failure. Other kinds of entry need nothing here,
    // as their changes are meant to stay.
    const RemovalResult r = removeNotFollowing(e.aside);
    if (r.outcome != RemovalOutcome::Removed && r.outcome != RemovalOutcome::Missing)
      failed.push_back(UndoStep{"delete", e.aside, false, "the earlier file, kept until the run completed, cannot be deleted"});
  }
  entries_.clear();
  return failed;
}

std::string withoutRestartMoves(const std::string& list, const std::vector<std::string>& sources) {
  // Pairs from the start; a destination may be empty (a deletion), an empty source ends the list.
  std::vector<std::pair<std::string, std::string>> pairs;
  size_t at = 0;
  auto next = [&]() {
    size_t end = list.find('\0', at);
    // Without a closing NUL the last item runs to the end of the list; at then lies past the end,
    // which is why callers compare it with list.size() first.
    if (end == std::string::npos) end = list.size();
    std::string item = list.substr(at, end - at);
    at = end + 1;
    return item;
  };
  while (at < list.size()) {
    std::string source = next();
    if (source.empty()) break;
    std::string destination = at < list.size() ? next() : std::string();
    pairs.emplace_back(std::move(source), std::move(destination));
  }
  for (const std::string& source : sources) {
    // Only the list's names lose their prefix, so sources must be plain paths.
    const std::string wanted = asciiLower(source);
    // Going from the end takes one pair per source, the latest. If "C:\a" is listed twice and
    // given once, the earlier pair stays.
    for (size_t i = pairs.size(); i-- > 0;) {
      if (plainRestartName(pairs[i].first) != wanted) continue;
      pairs.erase(pairs.begin() + static_cast<std::ptrdiff_t>(i));
      break;
    }
  }
  std::string out;
  for (const auto& [source, destination] : pairs) out += source + '\0' + destination + '\0';
  // Each string has its own NUL and one more ends the list. With no pairs left the result is
  // empty, without even that NUL.
  if (!out.empty()) out += '\0';
  return out;
}

}  // namespace tw
