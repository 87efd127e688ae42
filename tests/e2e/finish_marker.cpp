// A program the Complete page launches: it leaves "<its own path>.ran" beside itself with the
// folder it was started in and its arguments, one per line, and ends. The file appears whole
// (written under another name first), so a test may read it as soon as it is there.
#include <windows.h>

#include <cstdlib>
#include <string>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  char self[MAX_PATH];
  char cwd[MAX_PATH];
  DWORD n = GetModuleFileNameA(nullptr, self, MAX_PATH);
  if (n == 0 || n >= MAX_PATH || !GetCurrentDirectoryA(MAX_PATH, cwd)) return 1;
  std::string text = std::string("cwd=") + cwd + "\r\n";
  for (int i = 1; i < __argc; ++i) text += std::string("arg=") + __argv[i] + "\r\n";
  const std::string done = std::string(self) + ".ran";
  const std::string partial = done + ".part";
  HANDLE h = CreateFileA(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return 1;
  DWORD written = 0;
  WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  CloseHandle(h);
  return MoveFileExA(partial.c_str(), done.c_str(), MOVEFILE_REPLACE_EXISTING) ? 0 : 1;
}
