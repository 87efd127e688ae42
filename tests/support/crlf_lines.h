// The CR LF ended lines of a text, as the uninstall log and the scripts are written.
#pragma once

#include <string>
#include <vector>

namespace tw::test {

inline std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find("\r\n", start);
    if (end == std::string::npos) end = text.size();
    out.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return out;
}

}  // namespace tw::test
