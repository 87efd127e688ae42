// The failure of a build, with a text that names the script line or the file at fault.
#pragma once

#include <stdexcept>
#include <string>

namespace tw::twpack {

class BuildError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// "script:line: text", the form compilers use, so editors can jump to the line.
inline std::string atLine(const std::string& script, int line, const std::string& text) {
  return script + ":" + std::to_string(line) + ": " + text;
}

}  // namespace tw::twpack
