/*
 * Carries out the file interface with POSIX calls on a descriptor; fd_ is -1 while a File is
 * closed. Paths pass through native, which only turns the separators, or existing, which also
 * finds names that differ in case, and stripTrailing drops end slashes where a call must see the
 * name itself. Failures on an open file go through fail, which turns errno into an IoError, while
 * the path tests answer with a bool.
 */
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <random>

#include "util/file_io.h"
#include "util/path.h"
#include "util/text.h"

namespace tw {

namespace {

std::string native(const std::string& path) {
  std::string p = path;
  for (char& c : p)
    if (c == '\\') c = '/';
  return p;
}

// Windows-form paths name files whatever the case of their ASCII letters. The exact path is
// tried first; only when it does not exist is each missing part looked up in its folder.
std::string existing(const std::string& path) {
  std::string p = native(path);
  struct stat st;
  // lstat looks at a link itself, so one leading nowhere still counts as present and keeps its
  // spelling. Errors other than ENOENT also end the search here.
  if (p.empty() || lstat(p.c_str(), &st) == 0 || errno != ENOENT) return p;
  // Example: for "app/Readme.TXT" where the disk holds "app/readme.txt", "app" passes the lstat
  // below, then the folder "app" is listed and "readme.txt" matches, giving "app/readme.txt".
  std::string out = p[0] == '/' ? "/" : "";
  size_t i = out.size();
  while (i < p.size()) {
    size_t j = p.find('/', i);
    if (j == std::string::npos) j = p.size();
    std::string part = p.substr(i, j - i);
    i = j + 1;
    if (part.empty()) continue;
    std::string folder = out.empty() ? "." : out;
    if (!out.empty() && out.back() != '/') out += '/';
    if (part == "." || part == ".." || lstat((out + part).c_str(), &st) == 0) {
      out += part;
      continue;
    }
    std::string match;
    if (DIR* d = opendir(folder.c_str())) {
      while (dirent* e = readdir(d)) {
        // Where several names differ only in case, the first one the folder lists wins.
        if (equalsIgnoreCase(e->d_name, part)) {
          match = e->d_name;
          break;
        }
      }
      closedir(d);
    }
    // One part without a match gives back the whole path as spelt, without the corrections made so
    // far.
    if (match.empty()) return p;
    out += match;
  }
  // Empty parts were skipped above, which lost a slash at the end; it goes back because the system
  // then insists on a folder.
  if (p.back() == '/' && !out.empty() && out.back() != '/') out += '/';
  return out;
}

// A lone "/" stays, so the root remains a valid path. Without the slash, lstat and unlink act on a
// link itself instead of on the folder it leads to.
std::string stripTrailing(std::string p) {
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return p;
}

// The callers pass errno as an argument, so it is read before building the message can change it.
[[noreturn]] void fail(const std::string& path, const char* op, int err) {
  IoErrorKind kind = err == ENOSPC ? IoErrorKind::DiskFull
                     : err == ENOENT ? IoErrorKind::NotFound
                                     : IoErrorKind::Failed;
  throw IoError(kind, path, std::string(op) + " " + path + ": " + strerror(err), static_cast<uint32_t>(err));
}

}  // namespace

File::~File() {
  if (fd_ >= 0) ::close(fd_);
}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    // Ownership moves with the number: other is set to -1 below, or its destructor would close the
    // same descriptor again.
    fd_ = other.fd_;
    path_ = std::move(other.path_);
    other.fd_ = -1;
  }
  return *this;
}

bool File::tryOpen(const std::string& path, OpenMode mode) {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  // createNew, called from openExclusive, sets fd_ and path_ itself.
  if (mode == OpenMode::CreateNew || mode == OpenMode::Replace) return openExclusive(path, mode);
  // Programs started from this one do not inherit the descriptor.
  int flags = O_CLOEXEC;
  switch (mode) {
    case OpenMode::Read: flags |= O_RDONLY; break;
    case OpenMode::Create: flags |= O_WRONLY | O_CREAT | O_TRUNC; break;
    case OpenMode::Update: flags |= O_RDWR | O_CREAT; break;
    case OpenMode::ReadOwn: flags |= O_RDONLY | O_NOFOLLOW; break;
    // Only UpdateOwn gets here, since CreateNew and Replace have returned above. Without O_CREAT a
    // missing file is a failure.
    default: flags |= O_RDWR | O_NOFOLLOW; break;
  }
  // Create takes the name exactly as spelt; the other modes first look for a file already there in
  // another case.
  std::string p = mode == OpenMode::Create ? native(path) : existing(path);
  int fd = ::open(p.c_str(), flags, 0644);
  if (fd < 0) return false;
  struct stat st;
  // A folder can be opened with O_RDONLY, so success alone does not prove that this is a file.
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    return false;
  }
  fd_ = fd;
  // The caller's spelling is kept, not the resolved one, so error messages name the path that was
  // asked for.
  path_ = path;
  return true;
}

File::Made File::createNew(const std::string& path) {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  // O_EXCL refuses every existing name, a link leading nowhere included.
  int fd = ::open(native(path).c_str(), O_CLOEXEC | O_RDWR | O_CREAT | O_EXCL, 0644);
  if (fd < 0) {
    if (errno == EEXIST) return Made::NameTaken;
    fail(path, "cannot create", errno);
  }
  fd_ = fd;
  path_ = path;
  return Made::Created;
}

bool File::isOpen() const { return fd_ >= 0; }

size_t File::read(void* buffer, size_t n) {
  for (;;) {
    ssize_t got = ::read(fd_, buffer, n);
    if (got >= 0) return static_cast<size_t>(got);
    // A signal that arrives before any byte was read is no failure, so the read is tried again. A
    // short count goes back as it is; readUpTo is what gathers a full buffer.
    if (errno != EINTR) fail(path_, "cannot read", errno);
  }
}

void File::write(const void* data, size_t n) {
  auto* p = static_cast<const unsigned char*>(data);
  // The system may take only part of the data, so the loop goes on from where it stopped.
  while (n > 0) {
    ssize_t put = ::write(fd_, p, n);
    if (put < 0) {
      if (errno == EINTR) continue;
      fail(path_, "cannot write", errno);
    }
    // A count of 0 would repeat forever; it is reported as a full disk.
    if (put == 0) fail(path_, "cannot write", ENOSPC);
    p += put;
    n -= static_cast<size_t>(put);
  }
}

void File::seek(uint64_t position) {
  if (lseek(fd_, static_cast<off_t>(position), SEEK_SET) < 0) fail(path_, "cannot seek in", errno);
}

void File::seekToEnd() {
  if (lseek(fd_, 0, SEEK_END) < 0) fail(path_, "cannot seek in", errno);
}

uint64_t File::position() {
  off_t p = lseek(fd_, 0, SEEK_CUR);
  if (p < 0) fail(path_, "cannot seek in", errno);
  return static_cast<uint64_t>(p);
}

uint64_t File::size() {
  struct stat st;
  if (fstat(fd_, &st) != 0) fail(path_, "cannot read the size of", errno);
  return static_cast<uint64_t>(st.st_size);
}

void File::truncate(uint64_t size) {
  if (ftruncate(fd_, static_cast<off_t>(size)) != 0) fail(path_, "cannot truncate", errno);
  // ftruncate leaves the file position alone. After a cut it could lie past the new end, and the
  // next write would leave a gap of zeros.
  seek(size);
}

void File::close() {
  if (fd_ < 0) return;
  int fd = fd_;
  // Cleared before the close, so that when fail throws, the destructor does not close a number
  // that may already belong to another file.
  fd_ = -1;
  if (::close(fd) != 0 && errno != EINTR) fail(path_, "cannot close", errno);
}

bool pathExists(const std::string& path) {
  struct stat st;
  // stat follows links, so a link leading nowhere does not exist here, although createNew finds
  // its name taken.
  return stat(stripTrailing(existing(path)).c_str(), &st) == 0;
}

bool fileExists(const std::string& path) {
  struct stat st;
  // The end slash is not stripped: "a.txt/" asks the system for a folder, so the result is false
  // even when the file a.txt is there.
  return stat(existing(path).c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool folderExists(const std::string& path) {
  struct stat st;
  return stat(stripTrailing(existing(path)).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool destinationFolderExists(const std::string& path) { return folderExists(path); }

bool deleteFile(const std::string& path) { return unlink(native(path).c_str()) == 0; }

bool renameReplacing(const std::string& from, const std::string& to) {
  return rename(native(from).c_str(), native(to).c_str()) == 0;
}

bool renameToNewName(const std::string& from, const std::string& to) {
  // The source is looked up in any case, but the new name is used as spelt.
  const std::string f = stripTrailing(existing(from)), t = stripTrailing(native(to));
  // The test for a free name and the move are one step, so no other program can take the name in
  // between.
  if (renameat2(AT_FDCWD, f.c_str(), AT_FDCWD, t.c_str(), RENAME_NOREPLACE) == 0) return true;
  // Any other error is final, a taken name (EEXIST) among them; only a missing flag or call leads
  // to the fallback.
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system without the flag: a second name made exclusively, then the first dropped.
  return link(f.c_str(), t.c_str()) == 0 && unlink(f.c_str()) == 0;
}

bool createFolder(const std::string& path) { return mkdir(stripTrailing(native(path)).c_str(), 0755) == 0; }

bool createFolder(const std::string& path, FolderAccess access) {
  return mkdir(stripTrailing(native(path)).c_str(), access == FolderAccess::Private ? 0700 : 0755) == 0;
}

bool setNormalAttributesNotFollowing(const std::string& path) {
  struct stat st;
  return lstat(stripTrailing(existing(path)).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

RemovalResult removeNotFollowing(const std::string& path, bool folder, bool wholePath) {
  const std::string p = stripTrailing(existing(path));
  struct stat st;
  if (lstat(p.c_str(), &st) != 0) return {errno == ENOENT ? RemovalOutcome::Missing : RemovalOutcome::Failed, static_cast<uint32_t>(errno)};
  if (wholePath) {
    // Every folder on the way is still itself: its real path is the path as spelt.
    const size_t slash = p.find_last_of('/');
    const std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : p.substr(0, slash);
    // realpath resolves every link on the way. If "/opt/app" is a link to "/srv/app", removing
    // "/opt/app/x" gets "/srv/app" here and ends as LeadsElsewhere. The texts must match exactly,
    // so an absolute parent spelt with ".." or a doubled slash is refused too.
    char* real = realpath(parent.c_str(), nullptr);
    const bool same = real && (parent[0] != '/' || parent == real);
    free(real);
    if (!same) return {RemovalOutcome::LeadsElsewhere, 0};
  }
  // A link goes as a link; unlink never follows one.
  if (!S_ISLNK(st.st_mode) && S_ISDIR(st.st_mode) != folder) return {RemovalOutcome::WrongKind, 0};
  // A link is unlinked whatever folder says. rmdir refuses a folder that still holds something,
  // which comes back as Failed with the system's code.
  const int rc = !S_ISLNK(st.st_mode) && folder ? rmdir(p.c_str()) : unlink(p.c_str());
  if (rc == 0) return {RemovalOutcome::Removed, 0};
  return {errno == ENOENT ? RemovalOutcome::Missing : RemovalOutcome::Failed, static_cast<uint32_t>(errno)};
}

bool createFolderChain(const std::string& path) {
  std::string p = stripTrailing(native(path));
  if (p.empty()) return false;
  // Starting at 1 skips a leading "/". For "/a/b" this makes "/a", then "/a/b". Errors are ignored
  // because existing folders give one too; the test at the end decides.
  for (size_t i = 1; i <= p.size(); ++i) {
    if (i == p.size() || p[i] == '/') mkdir(p.substr(0, i).c_str(), 0755);
  }
  return folderExists(path);
}

bool removeFolder(const std::string& path) { return rmdir(stripTrailing(native(path)).c_str()) == 0; }

bool removeFolderTree(const std::string& path) {
  std::string p = stripTrailing(native(path));
  struct stat st;
  if (lstat(p.c_str(), &st) != 0) return false;
  if (!S_ISDIR(st.st_mode)) return unlink(p.c_str()) == 0;
  // listFolder has read all the names before the first removal, so the folder does not change
  // while it is being read. A child that cannot be removed makes the final rmdir fail.
  for (const FolderEntry& e : listFolder(p)) {
    std::string child = p + "/" + e.name;
    struct stat cst;
    if (lstat(child.c_str(), &cst) == 0 && S_ISDIR(cst.st_mode))
      removeFolderTree(child);
    else
      unlink(child.c_str());
  }
  return rmdir(p.c_str()) == 0;
}

std::string createUniqueFolder(const std::string& parent, const std::string& prefix, FolderAccess) {
  std::random_device rd;
  static const char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = prefix;
    // 36 counts the letters and digits and leaves out the array's terminating zero.
    for (int i = 0; i < 12; ++i) name += kAlphabet[rd() % 36];
    std::string full = joinPath(parent, name);
    // mkdir tests and takes the name in one step. A taken name only means another draw, up to 100
    // times; any other error throws at once.
    if (mkdir(native(full).c_str(), 0700) == 0) return withTrailingSeparator(full);
    if (errno != EEXIST) fail(full, "cannot create the folder", errno);
  }
  throw IoError(IoErrorKind::Failed, parent, "cannot create a unique folder in " + parent);
}

std::vector<FolderEntry> listFolder(const std::string& path) {
  std::vector<FolderEntry> out;
  std::string p = stripTrailing(existing(path));
  DIR* d = opendir(p.c_str());
  if (!d) return out;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    struct stat st;
    // lstat reports a link to a folder as no folder, which keeps removeFolderTree from descending
    // through it.
    bool isDir = lstat((p + "/" + name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    out.push_back({name, isDir});
  }
  closedir(d);
  return out;
}

namespace {

bool setDosTime(int fd, uint32_t dos) {
  struct tm tm {};
  // Example: 0x586F73CA gives year field 44 (tm_year 124, so 2024), month 3, day 15, hour 14,
  // minute 30 and seconds field 10, which is 20 seconds: 2024-03-15 14:30:20.
  tm.tm_year = static_cast<int>((dos >> 25) & 0x7F) + 80;
  tm.tm_mon = static_cast<int>((dos >> 21) & 0x0F) - 1;
  tm.tm_mday = static_cast<int>((dos >> 16) & 0x1F);
  tm.tm_hour = static_cast<int>((dos >> 11) & 0x1F);
  tm.tm_min = static_cast<int>((dos >> 5) & 0x3F);
  tm.tm_sec = static_cast<int>(dos & 0x1F) * 2;
  // Lets mktime work out whether daylight saving time applies on that date.
  tm.tm_isdst = -1;
  // The bit fields can hold more than a clock shows: month 0 or 13 to 15, day 0, hour 24 and up,
  // minute 60 and up, seconds field 30 or 31. A value of 0 fails on its month.
  bool valid = tm.tm_mon >= 0 && tm.tm_mon < 12 && tm.tm_mday >= 1 && tm.tm_hour < 24 && tm.tm_min < 60 &&
               tm.tm_sec < 60;
  if (!valid) return false;
  time_t t = mktime(&tm);
  if (t == static_cast<time_t>(-1)) return false;
  struct timespec times[2];
  times[0].tv_sec = t;
  times[0].tv_nsec = 0;
  // The access time is set along with the last-write time.
  times[1] = times[0];
  return futimens(fd, times) == 0;
}

}  // namespace

bool setLastWriteTimeFromDos(const std::string& path, uint32_t dos) {
  std::string p = existing(path);
  int fd = ::open(p.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = setDosTime(fd, dos);
  ::close(fd);
  return ok;
}

bool File::setLastWriteTimeFromDos(uint32_t dos) { return fd_ >= 0 && setDosTime(fd_, dos); }

uint32_t lastWriteTimeAsDos(const std::string& path) {
  struct stat st;
  if (stat(existing(path).c_str(), &st) != 0) return 0;
  struct tm tm {};
  time_t t = st.st_mtime;
  if (!localtime_r(&t, &tm)) return 0;
  int year = tm.tm_year + 1900;
  // The year has seven bits, 0 to 127 counted from 1980, so 2107 is the last that fits.
  if (year < 1980 || year > 2107) return 0;
  // Seconds are halved to fit five bits, so an odd second is rounded down: 21 is stored as 10 and
  // reads back as 20.
  return (static_cast<uint32_t>(year - 1980) << 25) | (static_cast<uint32_t>(tm.tm_mon + 1) << 21) |
         (static_cast<uint32_t>(tm.tm_mday) << 16) | (static_cast<uint32_t>(tm.tm_hour) << 11) |
         (static_cast<uint32_t>(tm.tm_min) << 5) | static_cast<uint32_t>(tm.tm_sec / 2);
}

int64_t systemUtcMilliseconds() {
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

std::string systemTempFolder() {
  const char* t = getenv("TMPDIR");
  // TMPDIR counts only when it is set, not empty and names an existing folder. The result is thus
  // never empty, which back() below relies on.
  std::string folder = (t && *t && folderExists(t)) ? t : "/tmp";
  if (folder.back() != '/') folder += '/';
  return folder;
}

std::string workTempFolder() { return systemTempFolder(); }

}  // namespace tw
