#include "util/environment_win32.h"

#include <vector>

namespace tw::win32 {

std::string processEnvironmentVariable(const std::string& name) {
  std::vector<char> buffer(256);
  for (;;) {
    DWORD n = GetEnvironmentVariableA(name.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return std::string();
    // n counts the terminating zero only when the value did not fit.
    if (n < buffer.size()) return std::string(buffer.data(), n);
    buffer.resize(n);
  }
}

bool announceEnvironmentChange(UINT timeoutMs) {
  // The text goes out as UTF-16: every receiver gets it in the form its window expects, where
  // an ANSI broadcast of this message reaches some of them garbled.
  DWORD_PTR result = 0;
  if (SendMessageTimeoutW(HWND_BROADCAST, WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(L"Environment"),
                          SMTO_ABORTIFHUNG | SMTO_NORMAL, timeoutMs, &result))
    return true;
  if (GetLastError() != ERROR_CALL_NOT_IMPLEMENTED) return false;
  return SendMessageTimeoutA(HWND_BROADCAST, WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>("Environment"),
                             SMTO_ABORTIFHUNG | SMTO_NORMAL, timeoutMs, &result) != 0;
}

}  // namespace tw::win32
