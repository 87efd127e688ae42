// Builds a package from a loaded project: the data archive (compressed in parallel), the
// packaged script with the computed component sizes, the setup archive, and then the layout
// (one executable, a loose folder or disk folders), all in a staging area that is moved to
// OUTPUT only when everything is written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "build_options.h"
#include "build_project.h"
#include "build_script_sizes.h"

namespace tw::twpack {

struct BuildResult {
  std::string output;
  size_t files = 0;          // entries of the data archive
  uint64_t bytes = 0;        // their uncompressed total
  uint64_t packageBytes = 0; // everything written at OUTPUT
  size_t disks = 0;          // MultiDisk only
  std::vector<ComponentSize> sizes;
};

// Throws BuildError, IoError, BuildInterrupted (after an interrupt, with nothing left at
// OUTPUT). Warnings found on the way are added to project.warnings.
BuildResult buildPackage(BuildProject& project, const BuildOptions& options);

}  // namespace tw::twpack
