// Keeps the program from loading DLLs planted beside it (a downloads folder): from the very
// start, DLLs are looked up in the system folder only.
#pragma once

namespace tw {

// Call first thing in WinMain, before anything else can load a DLL. Returns false on systems
// without SetDefaultDllDirectories (the current folder is still taken off the search).
bool restrictDllSearch();

}  // namespace tw
