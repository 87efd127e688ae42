// What one build packs, read from a setup script: the files of the setup archive and of the
// data archive, the components and their files, and the layout of the output. Loading checks
// everything that can be checked before any byte is compressed, so a build fails early and
// names the script line or the file at fault.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "build_options.h"
#include "script/setup_script.h"

namespace tw::twpack {

enum class PackageLayout {
  SingleExe,  // the stub with both archives appended (SingleEXE 1, the default)
  Loose,      // a folder: setup.exe, Setup.idx, Setup.iyz, Data.idx, Data.iyz (SingleEXE 0)
  MultiDisk,  // Disk1, Disk2, ... folders, each at most Disksize bytes (Multidisk 1)
};

// One entry of the data archive. Names that differ only in ASCII case are one entry, since
// the runtime's lookup ignores case.
struct DataFile {
  std::string name;    // the first field of the key, unexpanded
  std::string source;  // where its bytes are read from
  int line = 0;        // the script line that first names it
  uint64_t size = 0;   // its length when the build checked it
  uint32_t time = 0;   // last write, local MS-DOS date-time
};

struct Component {
  std::string section;        // the section's name, as Files/Cn gives it
  int keyLine = 0;            // the line of Cn
  std::vector<size_t> files;  // indexes into BuildProject::data, each once
};

// One entry of the setup archive other than the script itself.
struct SetupFile {
  std::string name;    // "setup.lng", "unmtw32.ex_", "//README", ...
  std::string source;  // a file; empty when bytes holds the content
  std::string bytes;
  uint32_t time = 0;
};

struct BuildProject {
  std::string scriptPath;
  std::string scriptFolder;  // with a trailing separator, or empty for the current folder
  std::string scriptText;    // the author's bytes
  uint32_t scriptTime = 0;
  SetupScript script;

  std::string appName;
  PackageLayout layout = PackageLayout::SingleExe;
  uint64_t diskSize = 0;  // MultiDisk only
  std::string output;     // where the package goes
  std::string stub;

  std::vector<SetupFile> setupFiles;  // in archive order, after "setup.mtw"
  std::vector<DataFile> data;         // in archive order
  std::vector<Component> components;
  std::vector<std::string> warnings;
};

// Reads and checks the script and every file it names. Throws BuildError.
BuildProject loadBuildProject(const BuildOptions& options);

// Where a path written in the script points: absolute as it stands, otherwise relative to the
// script's folder; "\" and "/" both separate.
std::string resolveScriptPath(const std::string& scriptFolder, const std::string& written);

// The output name used without -o: Appname with "-setup.exe" (or "-setup" for a folder)
// behind it, never plain "setup.exe", with characters no file name may hold replaced by "_".
std::string defaultOutputName(const std::string& appName, PackageLayout layout);

}  // namespace tw::twpack
