/*
 * Refuses names with a colon or a leading separator, then rebuilds the rest part by part, joined
 * with single backslashes.
 */
#include "package/entry_path.h"

#include <vector>

#include "util/path.h"

namespace tw {

std::optional<std::string> entryRelativePath(std::string_view name) {
  if (name.find(':') != std::string_view::npos) return std::nullopt;
  if (name.size() > 2 && name[0] == '/' && name[1] == '/' && !isPathSeparator(name[2])) {
    name.remove_prefix(2);
    // Behind the "//" only a single part may follow, so "//a/b" gives nothing.
    if (name.find_first_of("\\/") != std::string_view::npos) return std::nullopt;
  } else if (!name.empty() && isPathSeparator(name[0])) {
    return std::nullopt;
  }
  std::string out;
  size_t start = 0;
  // Empty parts are skipped: "a//b/" splits into "a", "", "b" and "" and gives "a\b".
  while (start <= name.size()) {
    size_t end = start;
    while (end < name.size() && !isPathSeparator(name[end])) ++end;
    std::string_view part = name.substr(start, end - start);
    if (part == "..") return std::nullopt;
    if (!part.empty() && part != ".") {
      if (!out.empty()) out += '\\';
      out.append(part);
    }
    start = end + 1;
  }
  if (out.empty()) return std::nullopt;
  return out;
}

}  // namespace tw
