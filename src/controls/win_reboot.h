// TWinReboot: restarts the computer at the end of a setup. The call that ends the session is
// a replaceable function, so that a test can stand in for the system without a restart ever
// reaching it.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

namespace tw {

class TWinReboot {
 public:
  // Enables (or disables) a privilege in the process's token. False when the token cannot be
  // opened, the name is unknown or the adjustment call fails.
  static bool SetPrivilege(const std::string& name, bool enable);

  // Ends the session with the flags of ExitWindowsEx (EWX_REBOOT: restart, applications may
  // refuse), with the shutdown privilege enabled for the call only. True when the system
  // accepted the request.
  bool Reboot(uint32_t flags);

  // The call that ends the session: ExitWindowsEx unless a test replaced it. Returns the
  // previous one.
  using ExitWindowsFn = BOOL(WINAPI*)(UINT flags, DWORD reason);
  static ExitWindowsFn replaceExitWindows(ExitWindowsFn fn);
};

}  // namespace tw
