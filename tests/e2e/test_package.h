// Packages for the GUI tests, made with the package and archive writers: a setup archive with
// the script, the language table and optional entries, appended to the runtime or beside it.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "package/archive_format.h"
#include "package/archive_index.h"

namespace tw::test {

// A path of the host (Unix) file system as Wine sees it.
std::string hostPath(const std::string& unixPath);
// The runtime and the English language table of this build.
std::string runtimePath();
std::string englishLanguage();

struct PackageSpec {
  std::optional<std::string> script = std::string();  // nullopt: no "setup.mtw" entry
  std::optional<std::string> language = englishLanguage();
  std::map<std::string, std::string> entries;  // further setup-archive entries, e.g. "//BACKLOGO"
  int compressionLevel = 9;
  std::string stub;  // the runtime the package is made of; empty: this build's setup.exe
};

// A package with the setup archive appended: folder + "setup.exe". Returns its path.
std::string buildAppendedPackage(const std::string& folder, const PackageSpec& spec);
// The runtime alone, with Setup.idx and Setup.iyz beside it (loose mode).
std::string buildLoosePackage(const std::string& folder, const PackageSpec& spec);
// Writes the setup archive (setup.idx, setup.iyz) into folder.
void writeSetupArchive(const std::string& folder, const PackageSpec& spec);

// Writes the data archive (Data.idx, Data.iyz) into folder as twpack does by default: solid
// LZMA2 blocks, here all entries in one row of them, each block of at most blockLimit bytes.
// Returns the index's entries.
std::vector<IndexEntry> writeSolidDataArchive(const std::string& folder,
                                              const std::vector<std::pair<std::string, std::string>>& files,
                                              uint32_t dosTime, uint32_t blockLimit = kSolidBlockSize);

// A GIF picture of width x height pixels in two colours (a frame and a fill).
std::string makeGif(int width, int height);

}  // namespace tw::test
