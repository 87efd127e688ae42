// Path text rules. Paths are Windows-form byte strings; "\" and "/" both separate, and a
// drive colon ends a folder part too. The POSIX file backend maps "\" to "/" when it opens.
#pragma once

#include <string>
#include <string_view>

namespace tw {

bool isPathSeparator(char c);  // "\" or "/"

// Everything up to and including the last "\", "/" or ":"; empty when there is none.
std::string folderOf(std::string_view path);

// The part after the last "\", "/" or ":".
std::string fileNameOf(std::string_view path);

// The folder that holds a folder: "C:\a\b\" and "C:\a\b" both give "C:\a\".
std::string parentFolder(std::string_view folder);

// folder with a trailing "\" unless it already ends in a separator (or is empty).
std::string withTrailingSeparator(std::string_view folder);

// folder + "\" (when needed) + name.
std::string joinPath(std::string_view folder, std::string_view name);

}  // namespace tw
