// Crashes at once with an access violation no handler takes, as a test program that misuses
// memory would: the harness must end such a run with the crash in its output.
#include <windows.h>

int main() {
  RaiseException(EXCEPTION_ACCESS_VIOLATION, EXCEPTION_NONCONTINUABLE, 0, nullptr);
  return 0;
}
