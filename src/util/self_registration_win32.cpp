#include "util/self_registration_win32.h"

#include "util/file_io.h"

namespace tw::win32 {

namespace {

// The LOAD_LIBRARY_SEARCH_* flags exist where AddDllDirectory does.
bool hasSearchFlags() {
  // GetModuleHandleA adds no reference, so nothing has to be freed here.
  HMODULE kernel = GetModuleHandleA("kernel32.dll");
  return kernel && GetProcAddress(kernel, "AddDllDirectory") != nullptr;
}

Registration callEntry(const std::string& path, const char* entryName) {
  Registration r;
  const std::string full = fullPathOf(path);
  // No "insert the disk" box for a file on an empty drive.
  UINT oldMode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  HMODULE module = hasSearchFlags()
                       ? LoadLibraryExA(full.c_str(), nullptr,
                                        LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32)
                       : LoadLibraryExA(full.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  SetErrorMode(oldMode);
  if (!module) {
    r.systemError = GetLastError();
    return r;
  }
  using EntryFn = HRESULT(STDAPICALLTYPE*)();
  auto entry = reinterpret_cast<EntryFn>(reinterpret_cast<void*>(GetProcAddress(module, entryName)));
  if (!entry) {
    r.result = RegistrationResult::NoEntry;
    r.systemError = GetLastError();
  } else {
    r.code = entry();
    r.result = r.code == S_OK ? RegistrationResult::Registered : RegistrationResult::Failed;
  }
  FreeLibrary(module);
  return r;
}

}  // namespace

Registration registerComponent(const std::string& path) { return callEntry(path, "DllRegisterServer"); }

Registration unregisterComponent(const std::string& path) { return callEntry(path, "DllUnregisterServer"); }

}  // namespace tw::win32
