#include <windows.h>
#include <sddl.h>

#include <vector>

#include "util/file_io.h"
#include "util/error_mode_win32.h"
#include "util/path.h"
#include "util/win32_query.h"

namespace tw {

namespace {

HANDLE h(void* p) { return static_cast<HANDLE>(p); }

// Three characters are kept so that "C:\" stays the drive's root; a bare "C:" would mean the
// current folder on that drive. "C:\a\" becomes "C:\a".
std::string stripTrailing(std::string p) {
  while (p.size() > 3 && isPathSeparator(p.back())) p.pop_back();
  return p;
}

[[noreturn]] void fail(const std::string& path, const char* op, DWORD err) {
  // Windows has two codes for a full disk, 112 (ERROR_DISK_FULL) and 39 (ERROR_HANDLE_DISK_FULL).
  IoErrorKind kind = (err == ERROR_DISK_FULL || err == ERROR_HANDLE_DISK_FULL) ? IoErrorKind::DiskFull
                     : (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND) ? IoErrorKind::NotFound
                                                                                    : IoErrorKind::Failed;
  throw IoError(kind, path, std::string(op) + " " + path + " (Windows error " + std::to_string(err) + ")", err);
}

DWORD attributes(const std::string& path) { return GetFileAttributesA(stripTrailing(path).c_str()); }

// A path as compared with a handle's final path: no "\\?\" prefix, no trailing separator,
// lower case in the ANSI code page.
std::string comparable(std::string p) {
  if (p.rfind("\\\\?\\UNC\\", 0) == 0)
    p = "\\\\" + p.substr(8);
  else if (p.rfind("\\\\?\\", 0) == 0)
    p = p.substr(4);
  p = stripTrailing(p);
  if (!p.empty()) CharLowerBuffA(&p[0], static_cast<DWORD>(p.size()));
  return p;
}

// Where the system says an open file or folder is, after every link it followed.
std::string finalPathOf(HANDLE f) {
  return comparable(queryWin32Text(
      [f](char* b, unsigned n) { return GetFinalPathNameByHandleA(f, b, n, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS); }));
}

// The full path with every part in its long form, as a final path spells it; links on the way
// are named, not resolved.
std::string longFullPath(const std::string& path) {
  const std::string full = fullPathOf(stripTrailing(path));
  std::string longer = queryWin32Text([&full](char* b, unsigned n) { return GetLongPathNameA(full.c_str(), b, n); });
  return longer.empty() ? full : longer;
}

// Whether an open handle is the entry at path itself: the path as spelt (wholePath), or at
// least its last part in the folder the path's parent leads to (links above it allowed).
bool handleIsAt(HANDLE f, const std::string& path, bool wholePath) {
  const std::string actual = finalPathOf(f);
  if (actual.empty()) return false;
  // Most paths are spelt as the system spells them: then no link is anywhere on the way.
  if (actual == comparable(fullPathOf(stripTrailing(path)))) return true;
  const std::string expected = comparable(longFullPath(path));
  if (wholePath || actual == expected) return actual == expected;
  const size_t slash = expected.find_last_of('\\');
  if (slash == std::string::npos) return false;
  HANDLE parent = CreateFileA(expected.substr(0, slash + 1).c_str(), FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (parent == INVALID_HANDLE_VALUE) return false;
  std::string folder = finalPathOf(parent);
  CloseHandle(parent);
  if (!folder.empty() && folder.back() == '\\') folder.pop_back();  // a drive's root
  return !folder.empty() && actual == folder + expected.substr(slash);
}

// Opens path without following a link at its name (where the system can); nullptr when the
// entry there is not the one the path names (see handleIsAt) or cannot be opened.
HANDLE openAtName(const std::string& path, DWORD access, DWORD share, DWORD flags, bool wholePath,
                  BY_HANDLE_FILE_INFORMATION& info, DWORD& error) {
  HANDLE f = CreateFileA(stripTrailing(path).c_str(), access, share, nullptr, OPEN_EXISTING,
                         flags | FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (f == INVALID_HANDLE_VALUE) {
    error = GetLastError();
    return nullptr;
  }
  if (!GetFileInformationByHandle(f, &info) || !handleIsAt(f, path, wholePath)) {
    CloseHandle(f);
    error = ERROR_NOT_SAME_DEVICE;
    return nullptr;
  }
  error = 0;
  return f;
}

}  // namespace

File::~File() {
  if (handle_) CloseHandle(h(handle_));
}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    if (handle_) CloseHandle(h(handle_));
    handle_ = other.handle_;
    path_ = std::move(other.path_);
    // Without this both objects would close the same handle.
    other.handle_ = nullptr;
  }
  return *this;
}

bool File::tryOpen(const std::string& path, OpenMode mode) {
  if (handle_) {
    CloseHandle(h(handle_));
    handle_ = nullptr;
  }
  if (mode == OpenMode::CreateNew || mode == OpenMode::Replace) return openExclusive(path, mode);
  if (mode == OpenMode::ReadOwn || mode == OpenMode::UpdateOwn) {
    const bool read = mode == OpenMode::ReadOwn;
    BY_HANDLE_FILE_INFORMATION info;
    DWORD error = 0;
    HANDLE f = openAtName(path, read ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE,
                          read ? FILE_SHARE_READ | FILE_SHARE_WRITE : FILE_SHARE_READ, 0, false, info, error);
    if (!f) return false;
    if (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) {
      CloseHandle(f);
      return false;
    }
    handle_ = f;
    path_ = path;
    return true;
  }
  DWORD access = 0, share = FILE_SHARE_READ, disposition = 0;
  switch (mode) {
    case OpenMode::Read: access = GENERIC_READ; share |= FILE_SHARE_WRITE; disposition = OPEN_EXISTING; break;
    case OpenMode::Create: access = GENERIC_WRITE; disposition = CREATE_ALWAYS; break;
    default: access = GENERIC_READ | GENERIC_WRITE; disposition = OPEN_ALWAYS; break;
  }
  HANDLE f = CreateFileA(path.c_str(), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  handle_ = f;
  path_ = path;
  return true;
}

File::Made File::createNew(const std::string& path) {
  if (handle_) {
    CloseHandle(h(handle_));
    handle_ = nullptr;
  }
  HANDLE f = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) {
    const DWORD err = GetLastError();
    // A folder of that name answers "access denied".
    if (err == ERROR_FILE_EXISTS || err == ERROR_ALREADY_EXISTS || (err == ERROR_ACCESS_DENIED && pathExists(path)))
      return Made::NameTaken;
    fail(path, "cannot create", err);
  }
  handle_ = f;
  path_ = path;
  return Made::Created;
}

bool File::isOpen() const { return handle_ != nullptr; }

size_t File::read(void* buffer, size_t n) {
  DWORD got = 0;
  // ReadFile counts in 32 bits, so one call asks for at most 1 GiB; a larger n just gets a short
  // read, which readUpTo continues.
  DWORD ask = n > 0x40000000u ? 0x40000000u : static_cast<DWORD>(n);
  if (!ReadFile(h(handle_), buffer, ask, &got, nullptr)) fail(path_, "cannot read", GetLastError());
  return got;
}

void File::write(const void* data, size_t n) {
  auto* p = static_cast<const unsigned char*>(data);
  while (n > 0) {
    DWORD put = 0;
    // The same limit as in read, but here the loop goes on until everything is written: 3 GiB take
    // at least three calls.
    DWORD ask = n > 0x40000000u ? 0x40000000u : static_cast<DWORD>(n);
    if (!WriteFile(h(handle_), p, ask, &put, nullptr)) fail(path_, "cannot write", GetLastError());
    // No progress without an error would repeat forever, so it is reported as a full disk.
    if (put == 0) fail(path_, "cannot write", ERROR_DISK_FULL);
    p += put;
    n -= put;
  }
}

void File::seek(uint64_t position) {
  LARGE_INTEGER li;
  li.QuadPart = static_cast<LONGLONG>(position);
  if (!SetFilePointerEx(h(handle_), li, nullptr, FILE_BEGIN)) fail(path_, "cannot seek in", GetLastError());
}

void File::seekToEnd() {
  LARGE_INTEGER zero;
  zero.QuadPart = 0;
  if (!SetFilePointerEx(h(handle_), zero, nullptr, FILE_END)) fail(path_, "cannot seek in", GetLastError());
}

uint64_t File::position() {
  LARGE_INTEGER zero, now;
  zero.QuadPart = 0;
  if (!SetFilePointerEx(h(handle_), zero, &now, FILE_CURRENT)) fail(path_, "cannot seek in", GetLastError());
  return static_cast<uint64_t>(now.QuadPart);
}

uint64_t File::size() {
  LARGE_INTEGER li;
  if (!GetFileSizeEx(h(handle_), &li)) fail(path_, "cannot read the size of", GetLastError());
  return static_cast<uint64_t>(li.QuadPart);
}

void File::truncate(uint64_t size) {
  // SetEndOfFile cuts or extends at the current position, so the seek has to come first; it also
  // leaves the position at the new end.
  seek(size);
  if (!SetEndOfFile(h(handle_))) fail(path_, "cannot truncate", GetLastError());
}

void File::close() {
  if (!handle_) return;
  HANDLE f = h(handle_);
  // Cleared before the close, so that when fail throws, the destructor does not close the handle a
  // second time.
  handle_ = nullptr;
  if (!CloseHandle(f)) fail(path_, "cannot close", GetLastError());
}

bool pathExists(const std::string& path) { return attributes(path) != INVALID_FILE_ATTRIBUTES; }

bool fileExists(const std::string& path) {
  DWORD a = attributes(path);
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

bool folderExists(const std::string& path) {
  DWORD a = attributes(path);
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

bool destinationFolderExists(const std::string& path) {
  std::string p = path;
  // Only an exact "X:\" keeps its separator. Any other path loses a single one, unlike in
  // stripTrailing, which removes all of them.
  bool driveRoot = p.size() == 3 && p[1] == ':' && isPathSeparator(p[2]);
  if (!driveRoot && !p.empty() && isPathSeparator(p.back())) p.pop_back();
  // Must live until the attributes are read; its destructor then restores the error mode.
  win32::CriticalErrorBoxesOff quiet;
  DWORD a = GetFileAttributesA(p.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

bool deleteFile(const std::string& path) { return DeleteFileA(path.c_str()) != 0; }

bool renameReplacing(const std::string& from, const std::string& to) {
  // MOVEFILE_COPY_ALLOWED is left out, so a move of a file to another volume fails and does not
  // turn into a copy. With WRITE_THROUGH the call returns only once the move is on the disk.
  return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

bool renameToNewName(const std::string& from, const std::string& to) {
  return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH) != 0;
}

bool createFolder(const std::string& path) { return CreateDirectoryA(stripTrailing(path).c_str(), nullptr) != 0; }

namespace {

// Full access for the user the program runs as, the Administrators and SYSTEM, inherited by
// everything inside; nothing from the parent (protected).
class PrivateFolderDescriptor {
 public:
  PrivateFolderDescriptor() {
    std::string user;
    HANDLE token = nullptr;
    if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
      DWORD size = 0;
      GetTokenInformation(token, TokenUser, nullptr, 0, &size);
      std::vector<unsigned char> buffer(size ? size : 1);
      char* text = nullptr;
      if (size && GetTokenInformation(token, TokenUser, buffer.data(), size, &size) &&
          ConvertSidToStringSidA(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text)) {
        user = text;
        LocalFree(text);
      }
      CloseHandle(token);
    }
    std::string sddl = "D:P";
    if (!user.empty() && user != "S-1-5-18") sddl += "(A;OICI;FA;;;" + user + ")";
    sddl += "(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)";
    if (user.empty() ||
        !ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl.c_str(), SDDL_REVISION_1, &descriptor_, nullptr))
      descriptor_ = nullptr;
  }
  ~PrivateFolderDescriptor() {
    if (descriptor_) LocalFree(descriptor_);
  }
  PrivateFolderDescriptor(const PrivateFolderDescriptor&) = delete;
  PrivateFolderDescriptor& operator=(const PrivateFolderDescriptor&) = delete;
  // nullptr when the user could not be told: then no folder is made at all.
  SECURITY_ATTRIBUTES* attributes() {
    if (!descriptor_) return nullptr;
    attributes_ = {sizeof attributes_, descriptor_, FALSE};
    return &attributes_;
  }

 private:
  PSECURITY_DESCRIPTOR descriptor_ = nullptr;
  SECURITY_ATTRIBUTES attributes_{};
};

// CreateDirectory with the access asked for; false with the system's error when not made.
bool makeFolder(const std::string& path, FolderAccess access) {
  if (access == FolderAccess::Inherited) return CreateDirectoryA(path.c_str(), nullptr) != 0;
  PrivateFolderDescriptor descriptor;
  SECURITY_ATTRIBUTES* sa = descriptor.attributes();
  if (!sa) {
    SetLastError(ERROR_INVALID_SECURITY_DESCR);
    return false;
  }
  return CreateDirectoryA(path.c_str(), sa) != 0;
}

}  // namespace

bool createFolder(const std::string& path, FolderAccess access) { return makeFolder(stripTrailing(path), access); }

bool setNormalAttributesNotFollowing(const std::string& path) {
  BY_HANDLE_FILE_INFORMATION info;
  DWORD error = 0;
  HANDLE f = openAtName(path, FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0, false, info, error);
  if (!f) return false;
  bool ok = false;
  if (!(info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY))) {
    FILE_BASIC_INFO basic = {};
    basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    ok = SetFileInformationByHandle(f, FileBasicInfo, &basic, sizeof basic) != 0;
  }
  CloseHandle(f);
  return ok;
}

RemovalResult removeNotFollowing(const std::string& path, bool folder, bool wholePath) {
  BY_HANDLE_FILE_INFORMATION info;
  DWORD error = 0;
  HANDLE f = openAtName(path, DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0, wholePath, info, error);
  if (!f) {
    if (error == ERROR_NOT_SAME_DEVICE) return {RemovalOutcome::LeadsElsewhere, 0};
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return {RemovalOutcome::Missing, 0};
    return {RemovalOutcome::Failed, error};
  }
  const DWORD a = info.dwFileAttributes;
  // A link at the name (opened as itself) goes whatever it leads to.
  if (!(a & FILE_ATTRIBUTE_REPARSE_POINT)) {
    if (((a & FILE_ATTRIBUTE_DIRECTORY) != 0) != folder) {
      CloseHandle(f);
      return {RemovalOutcome::WrongKind, 0};
    }
    if (a & FILE_ATTRIBUTE_READONLY) {
      FILE_BASIC_INFO basic = {};
      basic.FileAttributes = (a & ~FILE_ATTRIBUTE_READONLY) ? (a & ~FILE_ATTRIBUTE_READONLY) : FILE_ATTRIBUTE_NORMAL;
      SetFileInformationByHandle(f, FileBasicInfo, &basic, sizeof basic);
    }
  }
  FILE_DISPOSITION_INFO disposition = {TRUE};
  const bool deleted = SetFileInformationByHandle(f, FileDispositionInfo, &disposition, sizeof disposition) != 0;
  error = deleted ? 0 : GetLastError();
  CloseHandle(f);
  if (deleted) return {RemovalOutcome::Removed, 0};
  return {RemovalOutcome::Failed, error};
}

bool createFolderChain(const std::string& path) {
  std::string p = stripTrailing(path);
  if (p.empty()) return false;
  for (size_t i = 1; i <= p.size(); ++i) {
    if (i == p.size() || isPathSeparator(p[i])) {
      std::string part = p.substr(0, i);
      // A bare drive is not a folder to make: "C:\a\b" skips "C:" at i = 2, then makes "C:\a" at i
      // = 4 and the whole path at i = 6. Failures are ignored because a part may exist already;
      // the final test decides.
      if (part.size() == 2 && part[1] == ':') continue;
      CreateDirectoryA(part.c_str(), nullptr);
    }
  }
  return folderExists(path);
}

bool removeFolder(const std::string& path) { return RemoveDirectoryA(stripTrailing(path).c_str()) != 0; }

bool removeFolderTree(const std::string& path) {
  std::string p = stripTrailing(path);
  DWORD a = GetFileAttributesA(p.c_str());
  if (a == INVALID_FILE_ATTRIBUTES) return false;
  // A reparse point (link or junction) is removed itself; what it points at is left alone.
  if (!(a & FILE_ATTRIBUTE_DIRECTORY)) {
    // DeleteFileA refuses a read-only file, so the attributes are reset first.
    SetFileAttributesA(p.c_str(), FILE_ATTRIBUTE_NORMAL);
    return DeleteFileA(p.c_str()) != 0;
  }
  if (!(a & FILE_ATTRIBUTE_REPARSE_POINT)) {
    for (const FolderEntry& e : listFolder(p)) {
      std::string child = p + "\\" + e.name;
      DWORD ca = GetFileAttributesA(child.c_str());
      if (ca != INVALID_FILE_ATTRIBUTES && (ca & FILE_ATTRIBUTE_DIRECTORY)) {
        removeFolderTree(child);
      } else {
        SetFileAttributesA(child.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(child.c_str());
      }
    }
  }
  // Results below are not checked one by one: anything left over makes this call fail, and so the
  // result false.
  return RemoveDirectoryA(p.c_str()) != 0;
}

namespace {

// advapi32's RtlGenRandom rather than a CryptoAPI provider: the provider brings rsaenh and
// crypt32 into the process before the first page. Looked up at run time, after the DLL search
// is restricted, since Windows forwards it to cryptbase.dll, which would otherwise be looked for
// in the program's folder while the process loads.
using GenRandomFn = BOOLEAN(WINAPI*)(PVOID, ULONG);

GenRandomFn systemRandom() {
  HMODULE advapi = GetModuleHandleA("advapi32.dll");
  return advapi ? reinterpret_cast<GenRandomFn>(reinterpret_cast<void*>(GetProcAddress(advapi, "SystemFunction036")))
                : nullptr;
}

}  // namespace

std::string createUniqueFolder(const std::string& parent, const std::string& prefix, FolderAccess access) {
  static const char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  GenRandomFn random = systemRandom();
  if (!random) fail(parent, "cannot get random bytes for a folder in", GetLastError());
  for (int attempt = 0; attempt < 100; ++attempt) {
    unsigned char bytes[12];
    if (!random(bytes, sizeof bytes)) break;
    std::string name = prefix;
    for (unsigned char b : bytes) name += kAlphabet[b % 36];
    std::string full = joinPath(parent, name);
    if (makeFolder(full, access)) return withTrailingSeparator(full);
    DWORD err = GetLastError();
    if (err != ERROR_ALREADY_EXISTS && err != ERROR_FILE_EXISTS) fail(full, "cannot create the folder", err);
  }
  throw IoError(IoErrorKind::Failed, parent, "cannot create a unique folder in " + parent);
}

std::vector<FolderEntry> listFolder(const std::string& path) {
  std::vector<FolderEntry> out;
  WIN32_FIND_DATAA fd;
  // The search needs a pattern: "C:\a" and "C:\a\" both become "C:\a\*".
  HANDLE f = FindFirstFileA((withTrailingSeparator(stripTrailing(path)) + "*").c_str(), &fd);
  if (f == INVALID_HANDLE_VALUE) return out;
  do {
    std::string name = fd.cFileName;
    // continue in a do loop jumps to the condition, so the next entry is still fetched.
    if (name == "." || name == "..") continue;
    out.push_back({name, (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
  } while (FindNextFileA(f, &fd));
  FindClose(f);
  return out;
}

namespace {

bool dosToFileTime(uint32_t dos, FILETIME& utc) {
  // The date is the high word and the time the low word. The value is local time while SetFileTime
  // takes UTC, hence the second conversion; an invalid date-time fails in the first.
  FILETIME local;
  return DosDateTimeToFileTime(static_cast<WORD>(dos >> 16), static_cast<WORD>(dos & 0xFFFF), &local) &&
         LocalFileTimeToFileTime(&local, &utc);
}

}  // namespace

bool setLastWriteTimeFromDos(const std::string& path, uint32_t dos) {
  FILETIME utc;
  // Converted before the file is opened, so a bad value never touches the file.
  if (!dosToFileTime(dos, utc)) return false;
  HANDLE f = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  // The null arguments leave the creation and last-access times as they are.
  bool ok = SetFileTime(f, nullptr, nullptr, &utc) != 0;
  CloseHandle(f);
  return ok;
}

bool File::setLastWriteTimeFromDos(uint32_t dos) {
  FILETIME utc;
  return handle_ && dosToFileTime(dos, utc) && SetFileTime(h(handle_), nullptr, nullptr, &utc) != 0;
}

uint32_t lastWriteTimeAsDos(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return 0;
  FILETIME local;
  WORD date = 0, time = 0;
  // The conversion to DOS form fails for years outside 1980 to 2107, which gives the 0 for
  // unknown.
  if (!FileTimeToLocalFileTime(&data.ftLastWriteTime, &local) || !FileTimeToDosDateTime(&local, &date, &time))
    return 0;
  return (static_cast<uint32_t>(date) << 16) | time;
}

int64_t systemUtcMilliseconds() {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  // Hundreds of nanoseconds since 1601; 1970 is 11,644,473,600 seconds later.
  const uint64_t ticks = (static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
  // A millisecond is 10,000 ticks, so 116444736000000000 ticks give 11644473600000 -
  // 11644473600000 = 0, the start of 1970.
  return static_cast<int64_t>(ticks / 10000) - 11644473600000LL;
}

std::string systemTempFolder() {
  for (const char* name : {"TMP", "TEMP"}) {
    std::string v = queryWin32Text([name](char* b, unsigned n) { return GetEnvironmentVariableA(name, b, n); });
    // A value that names no existing folder is passed over, so a stale TMP still lets TEMP be
    // tried.
    if (!v.empty() && folderExists(v)) return withTrailingSeparator(fullPathOf(v));
  }
  std::string windows = queryWin32Text([](char* b, unsigned n) { return GetWindowsDirectoryA(b, n); });
  return withTrailingSeparator(fullPathOf(windows.empty() ? "C:\\" : windows));
}

std::string workTempFolder() {
  bool system = false;
  HANDLE token = nullptr;
  if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> buffer(size ? size : 1);
    system = size && GetTokenInformation(token, TokenUser, buffer.data(), size, &size) &&
             IsWellKnownSid(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, WinLocalSystemSid);
    CloseHandle(token);
  }
  if (system) {
    // Only the systems that have it (from late builds of Windows 10 on); looked up by name.
    using TempPath2 = DWORD(WINAPI*)(DWORD, LPSTR);
    auto get = reinterpret_cast<TempPath2>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "GetTempPath2A")));
    if (get) {
      std::string folder = queryWin32Text([get](char* b, unsigned n) { return get(n, b); });
      if (!folder.empty() && folderExists(folder)) return withTrailingSeparator(folder);
    }
  }
  return systemTempFolder();
}

std::string fullPathOf(const std::string& path) {
  // GetFullPathNameA takes the size before the buffer, the other way round from the lambda's
  // parameters.
  std::string full = queryWin32Text([&path](char* b, unsigned n) { return GetFullPathNameA(path.c_str(), n, b, nullptr); });
  return full.empty() ? path : full;
}

}  // namespace tw
