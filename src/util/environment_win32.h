// The program's own environment and the system-wide variables. Win32 builds only.
#pragma once

#include <windows.h>

#include <string>

namespace tw::win32 {

// A variable of this process's environment; empty when it is not set.
std::string processEnvironmentVariable(const std::string& name);

// The key below HKEY_LOCAL_MACHINE whose string values are the system-wide variables.
constexpr char kSystemEnvironmentKey[] = "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";

// Tells every top-level window that the environment changed (WM_SETTINGCHANGE, "Environment"),
// so that programs started from the shell afterwards see the new values. A window that does
// not answer within timeoutMs is passed over; false when the broadcast timed out somewhere.
bool announceEnvironmentChange(UINT timeoutMs);

}  // namespace tw::win32
