// Stands in for a product's program to run before uninstalling: writes MARKER, holding
// "present" or "absent" for the file CHECK as it found it; with GATE, first waits (at most a
// minute) until the file GATE exists, so a test can look at the uninstaller meanwhile.
#include <windows.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  if (argc > 3) {
    for (int i = 0; i < 600 && GetFileAttributesA(argv[3]) == INVALID_FILE_ATTRIBUTES; ++i) Sleep(100);
  }
  const bool present = GetFileAttributesA(argv[2]) != INVALID_FILE_ATTRIBUTES;
  FILE* f = std::fopen(argv[1], "wb");
  if (!f) return 1;
  std::fputs(present ? "present" : "absent", f);
  std::fclose(f);
  return 0;
}
