/*
 * Copies the files appended to a package into a folder. The package is opened once, and the same
 * File serves the trailer reader and then each copy. The target folder is created only after the
 * trailer has been found, so a rejected package leaves no new folder behind. The first IoError
 * during copying ends the run with status 1, and files copied before it stay in place.
 */
#include <cstdio>

#include "command.h"
#include "package/trailer.h"
#include "util/file_io.h"
#include "util/path.h"

namespace tw::twpack {
namespace {

int runUnpack(const std::vector<std::string>& args);
const Command kUnpack{"unpack", "unpack PACKAGE -C DIR",
                      "copies a package's appended files into DIR, as the setup does when it starts",
                      runUnpack};
const CommandRegistration kRegistered(kUnpack);


int runUnpack(const std::vector<std::string>& args) {
  if (wantsHelp(kUnpack, args)) return 0;
  std::string package, dir;
  for (size_t i = 0; i < args.size(); ++i) {
    // A -C in last place has no value, fails both tests and ends in the usage error, as does a
    // second package name.
    if (args[i] == "-C" && i + 1 < args.size()) {
      dir = args[++i];
    } else if (package.empty() && args[i] != "-C") {
      package = args[i];
    } else {
      printError("unpack takes PACKAGE -C DIR; see 'twpack unpack --help'");
      return 2;
    }
  }
  if (package.empty() || dir.empty()) {
    printError("unpack takes PACKAGE -C DIR; see 'twpack unpack --help'");
    return 2;
  }
  if (!requireFile(package)) return 1;
  File in = File::open(package, OpenMode::Read);
  Trailer t = readTrailer(in);
  switch (t.status) {
    case TrailerStatus::NoMagic:
      printError(package + ": no end magic: the package is damaged (the setup would say \"Error: Data corrupt.\")");
      return 1;
    // Having no appended files is an error here, though the list command returns 0 for the same
    // status.
    case TrailerStatus::NotTagged: printError(package + ": no appended files"); return 1;
    case TrailerStatus::Corrupt:
      printError(package + ": the package trailer is corrupt: " + t.problem +
                 " (the setup would say \"Error: Data corrupt.\")");
      return 1;
    case TrailerStatus::Found: break;
  }
  if (!createFolderChain(dir)) {
    printError(dir + ": cannot create the folder");
    return 1;
  }
  for (const TrailerRecord& r : t.records) {
    std::string target = joinPath(dir, r.name);
    try {
      copyAppendedFile(in, r, target);
    } catch (const IoError& e) {
      printError(package + ": appended file \"" + r.name + "\": " + e.what());
      return 1;
    }
    std::printf("%s (%u bytes) -> %s\n", r.name.c_str(), static_cast<unsigned>(r.size), target.c_str());
  }
  return 0;
}

}  // namespace
}  // namespace tw::twpack
