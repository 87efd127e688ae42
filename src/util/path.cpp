/*
 * Splits and joins path text without touching the file system. folderOf and fileNameOf cut at the
 * index lastFolderEnd returns, so their two results put together give the input again.
 */
#include "util/path.h"

namespace tw {

bool isPathSeparator(char c) { return c == '\\' || c == '/'; }

namespace {
size_t lastFolderEnd(std::string_view path) {
  for (size_t i = path.size(); i > 0; --i) {
    char c = path[i - 1];
    if (isPathSeparator(c) || c == ':') return i;
  }
  return 0;
}
}  // namespace

std::string folderOf(std::string_view path) { return std::string(path.substr(0, lastFolderEnd(path))); }

std::string fileNameOf(std::string_view path) { return std::string(path.substr(lastFolderEnd(path))); }

std::string parentFolder(std::string_view folder) {
  // Without this cut, folderOf would hand back a folder that ends in a separator unchanged.
  if (!folder.empty() && isPathSeparator(folder.back())) folder.remove_suffix(1);
  return folderOf(folder);
}

std::string withTrailingSeparator(std::string_view folder) {
  std::string out(folder);
  if (!out.empty() && !isPathSeparator(out.back())) out += '\\';
  return out;
}

std::string joinPath(std::string_view folder, std::string_view name) {
  return withTrailingSeparator(folder) + std::string(name);
}

}  // namespace tw
