#include "app/dll_search.h"

#include <windows.h>

namespace tw {

bool restrictDllSearch() {
  // Looked up at run time: systems before Windows 7 with KB2533623 do not have it.
  using SetDefaultDllDirectoriesFn = BOOL(WINAPI*)(DWORD);
  HMODULE kernel = GetModuleHandleA("kernel32.dll");
  auto setDefault = kernel ? reinterpret_cast<SetDefaultDllDirectoriesFn>(
                                 reinterpret_cast<void*>(GetProcAddress(kernel, "SetDefaultDllDirectories")))
                           : nullptr;
  bool restricted = setDefault && setDefault(LOAD_LIBRARY_SEARCH_SYSTEM32);
  // Takes the current folder off the search where the call above is missing.
  SetDllDirectoryA("");
  return restricted;
}

}  // namespace tw
