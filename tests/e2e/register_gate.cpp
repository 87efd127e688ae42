// A component file whose registration holds the setup that registers it until the test lets it
// go: with TW_REGISTER_GATE=NAME in the setup's environment, DllRegisterServer sets the event
// "NAME.reached" and waits for "NAME.release" (both made by the test). Without the variable it
// registers at once. The wait is bounded, so a test that dies never leaves a setup behind.
// With the variable set, registering also leaves a value named after the gate below kKey, and
// DllUnregisterServer takes it away again (and the key, once empty), as a component's own
// registration would.
#include <windows.h>

namespace {
constexpr DWORD kLongestHold = 120000;
constexpr char kKey[] = "Software\\TidewrightTestGate";
}

extern "C" __declspec(dllexport) HRESULT WINAPI DllUnregisterServer() {
  char name[200];
  const DWORD n = GetEnvironmentVariableA("TW_REGISTER_GATE", name, 180);
  if (n == 0 || n >= 180) return S_OK;
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, kKey, 0, KEY_SET_VALUE | KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return S_OK;
  RegDeleteValueA(key, name);
  DWORD values = 1, subkeys = 1;
  RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values, nullptr, nullptr, nullptr, nullptr);
  RegCloseKey(key);
  if (values == 0 && subkeys == 0) RegDeleteKeyA(HKEY_CURRENT_USER, kKey);
  return S_OK;
}

extern "C" __declspec(dllexport) HRESULT WINAPI DllRegisterServer() {
  char name[200];
  const DWORD n = GetEnvironmentVariableA("TW_REGISTER_GATE", name, 180);
  if (n == 0 || n >= 180) return S_OK;
  char reachedName[200], releaseName[200];
  lstrcpyA(reachedName, name);
  lstrcatA(reachedName, ".reached");
  lstrcpyA(releaseName, name);
  lstrcatA(releaseName, ".release");
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) == ERROR_SUCCESS) {
    RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>("registered"), 11);
    RegCloseKey(key);
  }
  HANDLE reached = OpenEventA(EVENT_MODIFY_STATE, FALSE, reachedName);
  HANDLE release = OpenEventA(SYNCHRONIZE, FALSE, releaseName);
  if (reached) {
    SetEvent(reached);
    CloseHandle(reached);
  }
  if (release) {
    WaitForSingleObject(release, kLongestHold);
    CloseHandle(release);
  }
  return S_OK;
}
