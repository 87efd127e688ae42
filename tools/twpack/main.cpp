/*
 * Keeps the list of subcommands and passes the command line to one of them. Static
 * CommandRegistration objects fill the list before main starts; main then looks up the first
 * argument by exact name and returns the command's exit status. The small helpers for errors, help
 * and file checks are shared by the commands.
 */
#include <algorithm>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "command.h"
#include "util/file_io.h"

namespace tw::twpack {

namespace {
// A local static is built on first use. Registrations in other source files may run before this
// file's own globals are initialised, so a global vector could be used too early.
std::vector<Command>& registry() {
  static std::vector<Command> all;
  return all;
}

void printUsage(FILE* to) {
  std::fprintf(to, "usage: twpack COMMAND [ARGS...]\n\nTidewright's authoring tool: builds setup packages and lists, extracts and\nverifies them, and starts new projects.\n\ncommands:\n");
  for (const Command& c : commands()) std::fprintf(to, "  %-42s %s\n", c.usage, c.summary);
  std::fprintf(to, "\n'twpack COMMAND --help' describes one command. The author's manual, from 'twpack new'\n"
                  "to a signed, tested package, is docs/README.md in Tidewright's sources.\n");
}
}  // namespace

CommandRegistration::CommandRegistration(const Command& command) {
  auto& all = registry();
  all.push_back(command);
  // Sorted after each insertion, as the order of registration across source files is not fixed.
  // The std::string makes this compare text, not pointers.
  std::sort(all.begin(), all.end(), [](const Command& a, const Command& b) { return std::string(a.name) < b.name; });
}

const std::vector<Command>& commands() { return registry(); }

void printError(const std::string& text) { std::fprintf(stderr, "twpack: %s\n", text.c_str()); }

bool requireFile(const std::string& path) {
  if (fileExists(path)) return true;
  printError(path + ": no such file");
  return false;
}

bool wantsHelp(const Command& command, const std::vector<std::string>& args) {
  for (const std::string& a : args) {
    if (a == "-h" || a == "--help") {
      std::printf("usage: twpack %s\n\n%s\n", command.usage, command.summary);
      return true;
    }
  }
  return false;
}

}  // namespace tw::twpack

int main(int argc, char** argv) {
  using namespace tw::twpack;
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) {
    printUsage(stderr);
    return 2;
  }
  if (args[0] == "-h" || args[0] == "--help" || args[0] == "help") {
    printUsage(stdout);
    return 0;
  }
  for (const Command& c : commands()) {
    if (args[0] == c.name) {
      try {
        // An exception the command lets out becomes an error message and status 1.
        return c.run(std::vector<std::string>(args.begin() + 1, args.end()));
      } catch (const std::exception& e) {
        printError(e.what());
        return 1;
      }
    }
  }
  printError("unknown command '" + args[0] + "'; see 'twpack --help'");
  return 2;
}
