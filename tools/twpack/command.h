// The subcommands of twpack. Each lives in its own cmd_*.cpp and registers itself with one
// static CommandRegistration, so adding a command touches no other file.
#pragma once

#include <string>
#include <vector>

namespace tw::twpack {

struct Command {
  const char* name;
  const char* usage;    // e.g. "list FILE"
  const char* summary;  // one line for --help
  // Runs with the arguments after the command's name; returns the exit status.
  int (*run)(const std::vector<std::string>& args);
};

struct CommandRegistration {
  explicit CommandRegistration(const Command& command);
};

const std::vector<Command>& commands();

// Errors go to stderr as "twpack: <text>".
void printError(const std::string& text);

// True when path names an existing file; otherwise prints "<path>: no such file".
bool requireFile(const std::string& path);

// True when args holds "-h" or "--help"; then prints the command's usage.
bool wantsHelp(const Command& command, const std::vector<std::string>& args);

}  // namespace tw::twpack
