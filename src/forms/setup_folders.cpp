#include "forms/setup_folders.h"

#include <windows.h>

#include <cstdio>

#include "util/file_io.h"
#include "util/path.h"

namespace tw {

namespace {

std::string environmentFolder(const char* name) {
  char buf[MAX_PATH + 1];
  DWORD n = GetEnvironmentVariableA(name, buf, sizeof buf);
  if (n == 0 || n > MAX_PATH) return "";
  std::string value(buf, n);
  return folderExists(value) ? value : "";
}

std::string fullPath(const std::string& path) {
  char buf[MAX_PATH + 1];
  DWORD n = GetFullPathNameA(path.c_str(), sizeof buf, buf, nullptr);
  if (n == 0 || n > MAX_PATH) return path;
  return std::string(buf, n);
}

}  // namespace

std::string setupTempRoot() {
  std::string folder = environmentFolder("TMP");
  if (folder.empty()) folder = environmentFolder("TEMP");
  if (folder.empty()) {
    char buf[MAX_PATH + 1];
    UINT n = GetWindowsDirectoryA(buf, sizeof buf);
    folder = (n == 0 || n > MAX_PATH) ? "C:\\" : std::string(buf, n);
  }
  std::string full = fullPath(folder);
  if (full.empty() || full.back() != '\\') full += '\\';
  return full;
}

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
    char name[16];
    std::snprintf(name, sizeof name, "_mtwtmp.%03d", n);
    std::string folder = root + name;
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
