/*
 * Prints TW_VERSION, which must be a C string, and returns 0; arguments other than -h and --help
 * are ignored.
 */
#include <cstdio>

#include "command.h"

namespace tw::twpack {
namespace {

int runVersion(const std::vector<std::string>& args);
const Command kVersion{"version", "version", "prints twpack's version", runVersion};
const CommandRegistration kRegistered(kVersion);

int runVersion(const std::vector<std::string>& args) {
  if (wantsHelp(kVersion, args)) return 0;
  std::printf("twpack %s\n", TW_VERSION);
  return 0;
}

}  // namespace
}  // namespace tw::twpack
