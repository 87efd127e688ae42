// Component files for the self-registration cases, one source built three ways:
//   TW_REGISTER_MARKS    DllRegisterServer stores the DLL's own path as the value named after
//                        its file name under HKCU\Software\Tidewright\RegisterProbe, and
//                        returns S_OK; it calls into register_dep.dll, which it imports, so it
//                        loads only where its own folder is searched.
//   TW_REGISTER_REFUSES  DllRegisterServer returns S_FALSE and changes nothing.
//   (neither)            no DllRegisterServer at all.
#include <windows.h>

#include <cstring>

#ifdef TW_REGISTER_MARKS
extern "C" __declspec(dllimport) int registerDepValue();

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE DllRegisterServer() {
  char path[MAX_PATH];
  HMODULE self = nullptr;
  GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCSTR>(&DllRegisterServer), &self);
  DWORD n = GetModuleFileNameA(self, path, MAX_PATH);
  if (n == 0 || n >= MAX_PATH || registerDepValue() != 42) return E_FAIL;
  const char* name = path;
  for (const char* p = path; *p; ++p)
    if (*p == '\\') name = p + 1;
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Tidewright\\RegisterProbe", 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                      &key, nullptr) != ERROR_SUCCESS)
    return E_FAIL;
  LONG rc = RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(path), n + 1);
  RegCloseKey(key);
  return rc == ERROR_SUCCESS ? S_OK : E_FAIL;
}
#endif

#ifdef TW_REGISTER_REFUSES
extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE DllRegisterServer() { return S_FALSE; }
#endif

#ifdef TW_REGISTER_DEP
extern "C" __declspec(dllexport) int registerDepValue() { return 42; }
#endif

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
