/*
 * The constructor turns the boxes off and the destructor puts the earlier mode back. Both use the
 * thread's mode when SetThreadErrorMode exists and succeeds, else the process's; threadMode_
 * records which, so the two ends match.
 */
#include "util/error_mode_win32.h"

namespace tw::win32 {

namespace {

using SetThreadErrorModeFn = BOOL(WINAPI*)(DWORD, LPDWORD);

SetThreadErrorModeFn threadErrorMode() {
  static const SetThreadErrorModeFn fn = [] {
    HMODULE kernel = GetModuleHandleA("kernel32.dll");
    return kernel ? reinterpret_cast<SetThreadErrorModeFn>(reinterpret_cast<void*>(GetProcAddress(kernel, "SetThreadErrorMode")))
                  : nullptr;
  }();
  return fn;
}

}  // namespace

CriticalErrorBoxesOff::CriticalErrorBoxesOff() {
  if (auto setThread = threadErrorMode()) {
    DWORD old = 0;
    if (setThread(SEM_FAILCRITICALERRORS, &old)) {
      previous_ = old;
      threadMode_ = true;
      // The other flags the thread had stay as they were.
      setThread(old | SEM_FAILCRITICALERRORS, nullptr);
      return;
    }
  }
  // SetErrorMode returns the mode it replaces: the first call fetches the old flags, the second
  // adds them back.
  previous_ = SetErrorMode(SEM_FAILCRITICALERRORS);
  SetErrorMode(previous_ | SEM_FAILCRITICALERRORS);
}

CriticalErrorBoxesOff::~CriticalErrorBoxesOff() {
  if (threadMode_)
    threadErrorMode()(previous_, nullptr);
  else
    SetErrorMode(static_cast<UINT>(previous_));
}

}  // namespace tw::win32
