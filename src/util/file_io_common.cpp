/*
 * Builds the parts of file access that need no system call of their own on those a backend
 * supplies: full reads over File::read, throwing opens over tryOpen, exclusive creation over
 * createNew and removeNotFollowing. The POSIX tryOpen hands CreateNew and Replace back to
 * openExclusive here. The folder functions climb with parentFolder and test each step with
 * destinationFolderExists.
 */
#include "util/file_io.h"

#include "util/path.h"

namespace tw {

IoError::IoError(IoErrorKind kind, std::string path, std::string what, uint32_t systemCode)
    : Error(std::move(what)), kind_(kind), path_(std::move(path)), systemCode_(systemCode) {}

// The member initializers have already made this object a closed one, so the assignment finds no
// handle to release.
File::File(File&& other) noexcept { *this = std::move(other); }

size_t File::readUpTo(void* buffer, size_t n) {
  auto* p = static_cast<unsigned char*>(buffer);
  size_t got = 0;
  while (got < n) {
    size_t k = read(p + got, n - got);
    if (k == 0) break;
    got += k;
  }
  return got;
}

void File::readExact(void* buffer, size_t n) {
  if (readUpTo(buffer, n) < n) throw IoError(IoErrorKind::Failed, path_, "unexpected end of file: " + path_);
}

File File::open(const std::string& path, OpenMode mode) {
  File f;
  if (!f.tryOpen(path, mode)) {
    // Only Read can report NotFound; every other mode reports Failed, even when the name is
    // missing.
    IoErrorKind kind = pathExists(path) || mode != OpenMode::Read ? IoErrorKind::Failed : IoErrorKind::NotFound;
    throw IoError(kind, path, "cannot open " + path);
  }
  return f;
}

bool File::openExclusive(const std::string& path, OpenMode mode) {
  try {
    if (createNew(path) == Made::Created) return true;
    // Replace tries once more only: if another program takes the name after the removal, the
    // result is false.
    if (mode == OpenMode::Replace && removeNotFollowing(path).outcome == RemovalOutcome::Removed)
      return createNew(path) == Made::Created;
  } catch (const IoError&) {
  }
  return false;
}

std::string readWholeFile(const std::string& path, OpenMode mode) {
  File f = File::open(path, mode);
  std::string bytes;
  // The size is only a hint for the allocation; the loop reads until read returns 0.
  bytes.reserve(static_cast<size_t>(f.size()));
  char buffer[65536];
  for (;;) {
    size_t got = f.read(buffer, sizeof buffer);
    if (got == 0) break;
    bytes.append(buffer, got);
  }
  f.close();
  return bytes;
}

bool createDestinationFolder(const std::string& path) {
  std::string folder = path;
  if (!folder.empty() && isPathSeparator(folder.back())) folder.pop_back();
  std::vector<std::string> chain{folder};
  // Past the drive the parent no longer changes; the rest of the 256 entries would repeat it.
  while (chain.size() < 256) {
    std::string parent = parentFolder(chain.back());
    if (parent == chain.back()) break;
    chain.push_back(parent);
  }
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if (!it->empty() && !destinationFolderExists(*it)) createFolder(*it);
  }
  return destinationFolderExists(path);
}

std::string nearestExistingFolder(const std::string& path) {
  std::string p = path;
  while (!destinationFolderExists(p)) {
    std::string parent = parentFolder(p);
    if (parent == p) return std::string();
    p = std::move(parent);
  }
  return p;
}

}  // namespace tw
