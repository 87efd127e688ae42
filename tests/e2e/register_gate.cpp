// A component file whose registration holds the setup that registers it until the test lets it
// go: with TW_REGISTER_GATE=NAME in the setup's environment, DllRegisterServer sets the event
// "NAME.reached" and waits for "NAME.release" (both made by the test). Without the variable it
// registers at once. The wait is bounded, so a test that dies never leaves a setup behind.
#include <windows.h>

namespace {
constexpr DWORD kLongestHold = 120000;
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
