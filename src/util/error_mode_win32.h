// Suppresses the system's critical-error boxes ("There is no disk in the drive") while an
// object lives, so an empty floppy or CD drive answers at once. Win32 builds only.
#pragma once

#include <windows.h>

namespace tw::win32 {

// For the calling thread where the system can (SetThreadErrorMode, Windows 7 and later), so
// threads that test folders at the same time do not undo each other's mode; else for the
// process.
class CriticalErrorBoxesOff {
 public:
  CriticalErrorBoxesOff();
  ~CriticalErrorBoxesOff();
  CriticalErrorBoxesOff(const CriticalErrorBoxesOff&) = delete;
  CriticalErrorBoxesOff& operator=(const CriticalErrorBoxesOff&) = delete;

 private:
  DWORD previous_ = 0;
  bool threadMode_ = false;
};

}  // namespace tw::win32
