// File and folder access with one interface over two backends: Win32 (CreateFileA and
// friends) and POSIX. Paths are Windows-form; the POSIX backend reads "\" as "/".
//
// Failures that callers anticipate come back as values (bool, std::optional); failures of an
// open file (read, write, seek) throw IoError, which names the file and tells a full disk
// (Windows error 112, ENOSPC) apart from every other failure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "util/error.h"

namespace tw {

enum class IoErrorKind { Failed, NotFound, DiskFull };

class IoError : public Error {
 public:
  IoError(IoErrorKind kind, std::string path, std::string what, uint32_t systemCode = 0);
  IoErrorKind kind() const { return kind_; }
  bool diskFull() const { return kind_ == IoErrorKind::DiskFull; }
  const std::string& path() const { return path_; }
  uint32_t systemCode() const { return systemCode_; }

 private:
  IoErrorKind kind_;
  std::string path_;
  uint32_t systemCode_;
};

enum class OpenMode {
  Read,       // existing file, read only; others may read it too
  Create,     // create or truncate, write only
  Update,     // existing file or a new one, read and write, positioned at the start
  // The modes for folders others can write to, where a name may have been taken first by a
  // link to somewhere else. None writes through a name that already exists.
  CreateNew,  // a new file, read and write; fails when the name exists as anything at all
  Replace,    // as CreateNew, after deleting what has the name (a link as a link, never what
              // it leads to); fails when the name leads out of its folder
  ReadOwn,    // as Read, and UpdateOwn as Update without creating: the file at that name in
  UpdateOwn,  // that folder, never one a link there leads to
};

class File {
 public:
  File() = default;
  ~File();
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // Throws IoError when the file cannot be opened.
  static File open(const std::string& path, OpenMode mode);
  // Returns false (and leaves the object closed) when the file cannot be opened.
  bool tryOpen(const std::string& path, OpenMode mode);
  // CreateNew that tells a name taken (by a file, a folder or a link, even one leading
  // nowhere) from any other failure. Throws IoError on any other failure.
  enum class Made { Created, NameTaken };
  Made createNew(const std::string& path);

  bool isOpen() const;
  const std::string& path() const { return path_; }

  // Reads up to n bytes; returns how many were read (0 at the end of the file).
  size_t read(void* buffer, size_t n);
  // Reads n bytes, fewer only at the end of the file; returns how many were read.
  size_t readUpTo(void* buffer, size_t n);
  // Reads exactly n bytes or throws.
  void readExact(void* buffer, size_t n);
  void write(const void* data, size_t n);
  void write(const std::string& data) { write(data.data(), data.size()); }
  void seek(uint64_t position);
  void seekToEnd();
  uint64_t position();
  uint64_t size();
  // Cuts the file to size bytes (or extends it with zeros) and moves to its new end.
  void truncate(uint64_t size);
  // Sets the open file's last-write time from an MS-DOS date-time (as the function of that
  // name below, without opening the file again). False when the value is not a valid date-time
  // or the system refuses.
  bool setLastWriteTimeFromDos(uint32_t dosDateTime);
  // Closing reports a failed final write as IoError; the destructor closes silently.
  void close();

 private:
  // CreateNew and Replace, the same on every system over createNew and removeNotFollowing.
  bool openExclusive(const std::string& path, OpenMode mode);

  std::string path_;
#ifdef _WIN32
  void* handle_ = nullptr;
#else
  int fd_ = -1;
#endif
};

// The whole content of a file, read to its end (mode: Read or ReadOwn). Throws IoError naming
// the file when it cannot be opened or read.
std::string readWholeFile(const std::string& path, OpenMode mode = OpenMode::Read);

bool pathExists(const std::string& path);    // a file or a folder
bool fileExists(const std::string& path);    // a file, not a folder
bool folderExists(const std::string& path);  // a folder, not a file
bool deleteFile(const std::string& path);    // true when it was deleted
// Moves from over to, replacing to when it exists. Same volume: atomic where the system is.
bool renameReplacing(const std::string& from, const std::string& to);
// Moves from to a name nothing holds: false when to exists as anything (a link leading nowhere
// too) or the move fails. A link at from moves as the link itself.
bool renameToNewName(const std::string& from, const std::string& to);
bool createFolder(const std::string& path);       // true when made by this call
bool createFolderChain(const std::string& path);  // true when the folder exists afterwards
// The destination folder's tests. Existence is tested with the system's critical-error boxes
// suppressed (an empty drive does not prompt): a drive root "X:\" as it is, any other path
// without one trailing separator. The chain is the folder and its parents (parentFolder), 256
// entries counting the folder itself, created outermost first with failures ignored; true when
// the folder exists afterwards.
bool destinationFolderExists(const std::string& path);
bool createDestinationFolder(const std::string& path);
// The path itself when it is an existing folder (as destinationFolderExists tests it), else its
// nearest existing parent (parentFolder, so with a trailing separator); empty when none exists:
// an empty path or a drive that is not there.
std::string nearestExistingFolder(const std::string& path);
bool removeFolder(const std::string& path);       // an empty folder
// Deletes a folder with everything in it; links inside are removed, never followed.
bool removeFolderTree(const std::string& path);

// Who may enter a folder made here: whoever the parent folder admits, or (Private) only the
// user the program runs as, the Administrators and SYSTEM (POSIX: the owner alone), set as the
// folder is made and inherited by everything made inside it.
enum class FolderAccess { Inherited, Private };

// Creates parent + prefix + an unguessable suffix as a new folder, atomically: an existing
// name is never reused. Returns the folder with a trailing separator; throws IoError.
std::string createUniqueFolder(const std::string& parent, const std::string& prefix,
                               FolderAccess access = FolderAccess::Inherited);
// One new folder (its parent must exist); false when the name is taken or it cannot be made.
bool createFolder(const std::string& path, FolderAccess access);

// Deletes a file (or, folder: an empty folder) only while the path still names what it names
// to the program: a link or junction at the name is removed itself, never what it leads to;
// a path that leads elsewhere through a link the system follows regardless (Wine's links to
// files are such) is left alone (LeadsElsewhere). wholePath: every folder on the way must
// still be itself too, not only the last one. A read-only file is deleted all the same.
enum class RemovalOutcome { Removed, Missing, LeadsElsewhere, WrongKind, Failed };
struct RemovalResult {
  RemovalOutcome outcome = RemovalOutcome::Failed;
  uint32_t systemCode = 0;  // for Failed: the system's error (Win32 error, errno)
};
RemovalResult removeNotFollowing(const std::string& path, bool folder = false, bool wholePath = false);
// Clears a file's read-only, hidden and system attributes, on the file at that name only: a link
// there (and what it leads to) keeps its own. False when nothing was changed. POSIX: no such
// attributes; true for an existing file that is no link.
bool setNormalAttributesNotFollowing(const std::string& path);

// The names (not paths) in a folder, "." and ".." left out; empty when it cannot be read.
struct FolderEntry {
  std::string name;
  bool isFolder = false;
};
std::vector<FolderEntry> listFolder(const std::string& path);

// Sets the last-write time of an existing file from an MS-DOS date-time (date in the high
// 16 bits, time in the low 16 bits) taken as local time. False when the file cannot be opened
// for writing or the value is not a valid date-time.
bool setLastWriteTimeFromDos(const std::string& path, uint32_t dosDateTime);
// The file's last-write time as a local MS-DOS date-time; 0 when unknown or out of range.
uint32_t lastWriteTimeAsDos(const std::string& path);

// The system's temporary folder with a trailing separator. Win32: TMP, then TEMP, each only
// when it names an existing folder, else the Windows folder, as a full path.
std::string systemTempFolder();
// Where the program's own working folders and default log go: for a program run as SYSTEM,
// the folder GetTempPath2 gives where the system has it (SYSTEM's alone); else
// systemTempFolder().
std::string workTempFolder();

// The time now: milliseconds since 1970-01-01 00:00:00 UTC.
int64_t systemUtcMilliseconds();

#ifdef _WIN32
// The full path of a path, as the system resolves it; the path itself when that fails.
std::string fullPathOf(const std::string& path);
#endif

}  // namespace tw
