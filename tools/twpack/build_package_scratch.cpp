#include "package_scratch.h"

#include <random>

#include "util/file_io.h"
#include "util/path.h"

namespace tw::twpack {

PackageScratch::PackageScratch(File& package, const Trailer& trailer) {
  std::random_device seed;
  for (int attempt = 0; attempt < 100 && folder_.empty(); ++attempt) {
    std::string p = systemTempFolder() + "twpack-" + std::to_string(seed()) + "\\";
    if (createFolder(p)) folder_ = p;
  }
  if (folder_.empty()) throw IoError(IoErrorKind::Failed, systemTempFolder(), "cannot make a folder in " + systemTempFolder());
  try {
    for (const TrailerRecord& r : trailer.records) copyAppendedFile(package, r, joinPath(folder_, r.name));
  } catch (...) {
    removeFolderTree(folder_);
    throw;
  }
}

PackageScratch::~PackageScratch() { removeFolderTree(folder_); }

}  // namespace tw::twpack
