#include "controls/system_library.h"

#include <string>

namespace tw {

HMODULE loadSystemLibrary(const char* name) {
  char folder[MAX_PATH + 1];
  UINT n = GetSystemDirectoryA(folder, sizeof folder);
  if (n == 0 || n > MAX_PATH) return nullptr;
  std::string path = std::string(folder, n) + "\\" + name;
  // The DLL's own folder, the system folder, is searched first for what it imports.
  return LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

}  // namespace tw
