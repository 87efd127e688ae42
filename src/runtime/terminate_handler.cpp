// The handler std::terminate calls, in place of libstdc++'s verbose one.
//
// The library's handler names the type of the exception that ended the program and links the
// whole C++ name demangler (some 45 KB) into every static program to do so. This one writes
// the rest of the same report (the what() of a std::exception) to stderr and aborts, as the
// library's does.
#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <exception>

namespace __gnu_cxx {

void __verbose_terminate_handler() {
  static bool terminating = false;
  if (terminating) {
    std::fputs("terminate called recursively\n", stderr);
    std::abort();
  }
  terminating = true;
  if (abi::__cxa_current_exception_type()) {
    try {
      throw;
    } catch (const std::exception& e) {
      std::fputs("terminate called after throwing an exception\n  what():  ", stderr);
      std::fputs(e.what(), stderr);
      std::fputc('\n', stderr);
    } catch (...) {
      std::fputs("terminate called after throwing an exception\n", stderr);
    }
  } else {
    std::fputs("terminate called without an active exception\n", stderr);
  }
  std::abort();
}

}  // namespace __gnu_cxx
