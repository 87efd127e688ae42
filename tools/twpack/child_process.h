// Runs another program to its end: the signing tool.
#pragma once

#include <string>
#include <vector>

namespace tw::twpack {

struct ChildResult {
  int exitCode = -1;
  std::string output;  // what it wrote to its standard output and error, interleaved
};

// Runs program (a path, or a name looked up on PATH) with args, writes input to its standard
// input and closes it, and waits for it. Nothing passes through a shell and nothing of input
// appears on a command line. Throws IoError when the program cannot be started. Under Wine a
// host program gets no input and its output goes straight to ours (see toolTakesInput).
ChildResult runChild(const std::string& program, const std::vector<std::string>& args, const std::string& input);

// Where the named tool is: the environment variable envName when set, else name on PATH
// (on Windows as name.exe, and under Wine Debian's own /usr/bin/name). Empty when none.
std::string findTool(const std::string& name, const char* envName);

// False where runChild cannot reach the program's standard input: a host program under Wine.
bool toolTakesInput(const std::string& program);

// How a tool that takes a file name is told to read its standard input instead: "/dev/stdin"
// on POSIX (every version of a tool opens it as a file), "-" elsewhere.
const char* standardInputName();

// A path as the tool at program reads it: with "/" on POSIX; under Wine, for one of the
// host's own programs, the host's path of the file (which must exist, or its folder must).
std::string pathForTool(const std::string& program, const std::string& path);

}  // namespace tw::twpack
