#include "forms/setup_folders.h"

#include <windows.h>

#include "util/file_io.h"
#include "util/path.h"
#include "util/text.h"

namespace tw {

std::string setupTempRoot() { return systemTempFolder(); }

std::string createExtractionFolder() {
  std::string root = setupTempRoot();
  createFolderChain(root);
  std::string folder = createUniqueFolder(root, "_qdstub.~");
  if (folder.back() != '\\') folder += '\\';
  return folder;
}

std::string createTempFolder() {
  std::string root = setupTempRoot();
  createFolderChain(root);
  for (int n = 0; n <= 999; ++n) {
    std::string number = toDecimal(n);
    std::string folder = root + "_mtwtmp." + std::string(3 - number.size(), '0') + number;
    if (CreateDirectoryA(folder.c_str(), nullptr)) return folder + "\\";
  }
  return "";
}

void removeWorkFolder(const std::string& folder, bool resetAll) {
  if (folder.empty()) return;
  WIN32_FIND_DATAA fd;
  HANDLE find = FindFirstFileA((folder + "*").c_str(), &fd);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      std::string name = fd.cFileName;
      if (name == "." || name == "..") continue;
      std::string path = folder + name;
      DWORD attr = fd.dwFileAttributes;
      if (attr & FILE_ATTRIBUTE_REPARSE_POINT) {
        // Whatever the link points at stays as it is.
        if (attr & FILE_ATTRIBUTE_DIRECTORY)
          RemoveDirectoryA(path.c_str());
        else
          DeleteFileA(path.c_str());
        continue;
      }
      if (resetAll || attr >= FILE_ATTRIBUTE_DIRECTORY) SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
      DeleteFileA(path.c_str());
    } while (FindNextFileA(find, &fd));
    FindClose(find);
  }
  std::string bare = folder;
  if (!bare.empty() && bare.back() == '\\') bare.pop_back();
  RemoveDirectoryA(bare.c_str());
}

}  // namespace tw
