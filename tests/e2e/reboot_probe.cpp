// Linked into a test build of the runtime only: the restart never reaches the system. The
// call that would end the session is recorded in "tw-reboot-call.txt" in the folder TMP
// names, with whether the shutdown privilege was enabled for it, and reported as accepted.
#include <windows.h>

#include <string>

#include "controls/win_reboot.h"

namespace {

bool shutdownPrivilegeEnabled() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  PRIVILEGE_SET set = {};
  set.PrivilegeCount = 1;
  set.Control = PRIVILEGE_SET_ALL_NECESSARY;
  LookupPrivilegeValueA(nullptr, "SeShutdownPrivilege", &set.Privilege[0].Luid);
  BOOL held = FALSE;
  PrivilegeCheck(token, &set, &held);
  CloseHandle(token);
  return held != FALSE;
}

BOOL WINAPI recordExitWindows(UINT flags, DWORD reason) {
  char folder[MAX_PATH];
  DWORD n = GetEnvironmentVariableA("TMP", folder, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return FALSE;
  std::string path = std::string(folder) + "\\tw-reboot-call.txt";
  std::string text = "flags=" + std::to_string(flags) + " reason=" + std::to_string(reason) +
                     " privilege=" + (shutdownPrivilegeEnabled() ? "1" : "0") + "\r\n";
  HANDLE h = CreateFileA(path.c_str(), FILE_APPEND_DATA, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return FALSE;
  DWORD written = 0;
  WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  CloseHandle(h);
  return TRUE;
}

[[maybe_unused]] const bool installed = (tw::TWinReboot::replaceExitWindows(recordExitWindows), true);

}  // namespace
