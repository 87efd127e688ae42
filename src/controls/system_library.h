// Loads a DLL from the system folder by its full path, so that neither it nor its own imports
// can come from the program's folder.
#pragma once

#include <windows.h>

namespace tw {

HMODULE loadSystemLibrary(const char* name);

}  // namespace tw
