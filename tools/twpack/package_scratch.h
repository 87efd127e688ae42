// A package's appended files copied into a folder of twpack's own under the system's temporary
// folder, for the commands that read a package's archives (verify, audit). The folder and
// everything in it go with the object.
#pragma once

#include <string>

#include "package/trailer.h"

namespace tw::twpack {

class PackageScratch {
 public:
  // Throws IoError when the folder cannot be made or a file cannot be copied.
  PackageScratch(File& package, const Trailer& trailer);
  ~PackageScratch();
  PackageScratch(const PackageScratch&) = delete;
  PackageScratch& operator=(const PackageScratch&) = delete;

  const std::string& folder() const { return folder_; }  // with a trailing separator
  std::string path(const std::string& name) const { return folder_ + name; }

 private:
  std::string folder_;
};

}  // namespace tw::twpack
