#include "build_interrupt.h"

#include <atomic>
#include <csignal>

namespace tw::twpack {

namespace {

std::atomic<bool> gInterrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler needs a lock-free flag");

extern "C" void onInterrupt(int) { gInterrupted.store(true); }

}  // namespace

void installInterruptHandler() {
  std::signal(SIGINT, onInterrupt);
  std::signal(SIGTERM, onInterrupt);
#ifdef SIGBREAK
  std::signal(SIGBREAK, onInterrupt);
#endif
}

bool interrupted() { return gInterrupted.load(); }
void raiseInterruptFlag() { gInterrupted.store(true); }
void clearInterruptFlag() { gInterrupted.store(false); }

}  // namespace tw::twpack
