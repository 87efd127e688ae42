// Ends through std::terminate: with "throw" by an exception nobody catches, otherwise with
// none. The terminate handler of src/runtime reports it on stderr (tests/win/CMakeLists.txt).
#include <cstring>
#include <exception>

#include "util/error.h"

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "throw") == 0) throw tw::Error("the probe's own message");
  std::terminate();
}
