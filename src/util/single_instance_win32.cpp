/*
 * Holds a named mutex from construction to destruction. The handle is kept only when ownership was
 * gained, so the destructor never releases a mutex it does not own.
 */
#include "util/single_instance_win32.h"

#include <windows.h>

namespace tw {

const char kSetupMutexName[] = "Tidewright.Setup.Running";

SingleInstance::SingleInstance(const std::string& name) {
  HANDLE h = CreateMutexA(nullptr, FALSE, ("Global\\" + name).c_str());
  DWORD error = h ? ERROR_SUCCESS : GetLastError();
  if (!h && error != ERROR_ACCESS_DENIED) h = CreateMutexA(nullptr, FALSE, name.c_str());
  if (!h) return;  // denied (another account's setup holds it) or no mutex at all: taken
  // CreateMutexA also succeeds on an existing mutex, so ownership is settled by this zero-length
  // wait.
  DWORD wait = WaitForSingleObject(h, 0);
  if (wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED) {
    handle_ = h;
    acquired_ = true;
  } else {
    CloseHandle(h);
  }
}

SingleInstance::~SingleInstance() {
  if (!handle_) return;
  ReleaseMutex(static_cast<HANDLE>(handle_));
  CloseHandle(static_cast<HANDLE>(handle_));
}

}  // namespace tw
