// The control of the planted-DLL test: loads the named DLL the ordinary way, with the program's
// folder first in the search, as any program that does not restrict the search would.
#include <windows.h>

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) LoadLibraryA(argv[i]);
  return 0;
}
