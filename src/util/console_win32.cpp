/*
 * Writes to the standard handle the program was given or, when that one is unusable, to the
 * parent's console, which is looked up on first need and then kept.
 */
#include "util/console_win32.h"

#include <windows.h>

namespace tw {

namespace {

// The parent's console, attached once.
HANDLE parentConsole() {
  // Looked up at run time: systems before Windows XP lack the call.
  using AttachFn = BOOL(WINAPI*)(DWORD);
  auto attach = reinterpret_cast<AttachFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "AttachConsole")));
  // -1 is ATTACH_PARENT_PROCESS.
  if (!attach || !attach(static_cast<DWORD>(-1))) return nullptr;
  HANDLE out = CreateFileA("CONOUT$", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  return out == INVALID_HANDLE_VALUE ? nullptr : out;
}

HANDLE consoleHandle(DWORD which) {
  HANDLE out = GetStdHandle(which);
  if (out && out != INVALID_HANDLE_VALUE && GetFileType(out) != FILE_TYPE_UNKNOWN) return out;
  // The static runs the attach once, whichever stream asks first; a null result is kept too, so a
  // failed attempt is not repeated.
  static HANDLE console = parentConsole();
  return console;
}

}  // namespace

void writeToConsole(ConsoleStream stream, const std::string& text) {
  HANDLE out = consoleHandle(stream == ConsoleStream::Output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
  if (!out) return;
  DWORD written = 0;
  WriteFile(out, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

}  // namespace tw
