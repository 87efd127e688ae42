/*
 * Ends the Windows session through a swappable function pointer, with the shutdown privilege
 * switched on just before the call and off right after. The call is made even if enabling fails,
 * and its own result is what Reboot returns.
 */
#include "controls/win_reboot.h"

namespace tw {

namespace {

TWinReboot::ExitWindowsFn& exitWindows() {
  // One pointer serves the whole process; returning a reference lets replaceExitWindows assign to
  // it.
  static TWinReboot::ExitWindowsFn fn = ExitWindowsEx;
  return fn;
}

}  // namespace

bool TWinReboot::SetPrivilege(const std::string& name, bool enable) {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) return false;
  bool ok = false;
  TOKEN_PRIVILEGES wanted = {};
  if (LookupPrivilegeValueA(nullptr, name.c_str(), &wanted.Privileges[0].Luid)) {
    wanted.PrivilegeCount = 1;
    // Zero disables the privilege without removing it from the token, so it can be enabled again.
    wanted.Privileges[0].Attributes = enable ? SE_PRIVILEGE_ENABLED : 0;
    TOKEN_PRIVILEGES previous = {};
    DWORD previousSize = sizeof previous;
    ok = AdjustTokenPrivileges(token, FALSE, &wanted, sizeof previous, &previous, &previousSize) != FALSE;
  }
  CloseHandle(token);
  return ok;
}

bool TWinReboot::Reboot(uint32_t flags) {
  SetPrivilege("SeShutdownPrivilege", true);
  bool accepted = exitWindows()(flags, 0) != FALSE;
  SetPrivilege("SeShutdownPrivilege", false);
  return accepted;
}

TWinReboot::ExitWindowsFn TWinReboot::replaceExitWindows(ExitWindowsFn fn) {
  ExitWindowsFn previous = exitWindows();
  exitWindows() = fn;
  return previous;
}

}  // namespace tw
