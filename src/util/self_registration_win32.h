// Lets a component file register itself: its DllRegisterServer, called in this process.
// Win32 builds only.
#pragma once

#include <windows.h>

#include <string>

namespace tw::win32 {

enum class RegistrationResult { Registered, NotLoaded, NoEntry, Failed };

struct Registration {
  RegistrationResult result = RegistrationResult::NotLoaded;
  HRESULT code = S_OK;   // what DllRegisterServer returned (Failed: anything but S_OK)
  DWORD systemError = 0;  // NotLoaded, NoEntry: GetLastError
};

// Loads the file by its full path, with its own folder and the system folder searched for
// what it imports and nothing else (no program folder, no current folder, no PATH), calls
// DllRegisterServer and unloads it. On systems without that kind of search (before Windows 7
// with KB2533623) the file's folder is searched first instead, as LoadLibraryEx's altered
// search path does.
Registration registerComponent(const std::string& path);
// The same load, with DllUnregisterServer: a registration taken back.
Registration unregisterComponent(const std::string& path);

}  // namespace tw::win32
