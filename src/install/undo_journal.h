// The undo journal of an installation run: each change the run makes, noted by the phase just
// before it makes it, so that a run that ends aborted can put the machine back as it found it,
// last change first (rollBack), and a completed one can let go of what it kept (commit).
//
// A file the run replaces, backs up or rewrites is never deleted while the run may still be
// undone: it is moved aside under a new name in its own folder (a rename: its bytes, attributes
// and times stay, and it costs no space on a full disk), moved back by the rollback and deleted
// by the commit. The files and folders are undone here, portably; what only the system can undo
// (registry keys and values, registrations, the restart list, the environment broadcast) goes
// through UndoSystem, which the Win32 side implements.
//
// A journal that is not enabled notes nothing: the run then undoes nothing, as before.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tw {

// A registry value as it was before the run changed it: its type and its bytes.
struct PriorValue {
  uint32_t type = 0;
  std::string data;
  bool operator==(const PriorValue& o) const { return type == o.type && data == o.data; }
};

// What the system undoes for the journal. Each returns an empty text when done, else why not.
class UndoSystem {
 public:
  virtual ~UndoSystem() = default;
  // root is a predefined root's handle value as a signed number (HKEY_CURRENT_USER -2147483647).
  // prior empty: the value was not there, and goes.
  virtual std::string restoreValue(int32_t root, const std::string& key, const std::string& name,
                                   const std::optional<PriorValue>& prior) = 0;
  // A key the run made, once nothing is left in it.
  virtual std::string deleteKey(int32_t root, const std::string& key) = 0;
  virtual std::string unregister(const std::string& path) = 0;
  // Takes the moves the run listed for the next restart, from each source, off the list.
  virtual std::string withdrawRestartMoves(const std::vector<std::string>& sources) = 0;
  // Tells running programs that the system variables changed.
  virtual void announceEnvironmentChange() = 0;
};

enum class UndoKind { FileMade, FileSetAside, FolderMade, KeyMade, ValueChanged, Registered, RestartMoves, NotUndoable };

struct UndoEntry {
  UndoKind kind = UndoKind::FileMade;
  std::string path;   // the file, folder or key (relative to root); the registered file
  std::string aside;  // FileSetAside: where the file is kept; NotUndoable: why
  int32_t root = 0;   // KeyMade, ValueChanged
  std::string name;   // ValueChanged: the value's name (empty: the key's default)
  std::optional<PriorValue> prior;   // ValueChanged
  bool environment = false;          // ValueChanged: a system variable
  std::vector<std::string> sources;  // RestartMoves
};

// One step of a rollback or a commit, as the deployment log writes it.
struct UndoStep {
  std::string action;  // "remove", "restore", "remove-folder", "delete-key", "restore-value", ...
  std::string target;
  bool ok = true;
  std::string detail;  // why not, when it failed
};

class UndoJournal {
 public:
  void enable(bool on) { enabled_ = on; }
  bool enabled() const { return enabled_; }
  const std::vector<UndoEntry>& entries() const { return entries_; }

  // A file the run made where nothing was.
  void fileMade(const std::string& path);
  // Moves the file at path aside, to path + ".tw-undo" (or ".tw-undo2"... when taken). True when
  // nothing is at path afterwards: moved, or there was nothing. False: it is still there (in use,
  // or the system refused), as a deletion that failed.
  bool setAside(const std::string& path);
  // The same to a name of the caller's (the backup a file entry asks for): true when moved.
  bool setAsideAs(const std::string& path, const std::string& aside);
  // The latest set-aside of path undone at once: a change that failed leaves the file as it was.
  bool putBack(const std::string& path);
  // The folders on the way to folder, folder included, that do not exist: outermost first.
  static std::vector<std::string> missingFolders(const std::string& folder);
  // Of the folders missingFolders gave before a folder chain was made, those that now exist.
  void foldersMade(const std::vector<std::string>& missingBefore);
  void keyMade(int32_t root, const std::string& key);
  // Before a value is set or deleted: what it held (nothing: it was not there).
  void valueChanging(int32_t root, const std::string& key, const std::string& name,
                     const std::optional<PriorValue>& prior, bool environment = false);
  void registered(const std::string& path);
  void restartMovesListed(const std::vector<std::string>& sources);
  // A change the run makes although it cannot keep what was there: the rollback names it.
  void cannotUndo(const std::string& what, const std::string& why);

  // Undoes every entry, last first, and empties the journal. The failed steps are what could not
  // be put back.
  std::vector<UndoStep> rollBack(UndoSystem& system);
  // The run is complete: the files set aside are deleted and the journal emptied. Returns the
  // steps that failed (a file set aside that stays).
  std::vector<UndoStep> commit();

 private:
  bool enabled_ = false;
  std::vector<UndoEntry> entries_;
};

// A restart list (the REG_MULTI_SZ of pending renames: source, destination, source, ...) without
// the last pair from each of sources. A source or destination may start with "\??\" and a
// destination with "!"; names compare without ASCII case. Sources not found are passed over.
std::string withoutRestartMoves(const std::string& list, const std::vector<std::string>& sources);

}  // namespace tw
