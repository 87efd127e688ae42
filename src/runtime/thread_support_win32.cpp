// The guards of function-local statics, the per-thread exception state and the unwinder's
// one-time set-up, on the Win32 API, in place of the versions from libstdc++ and the POSIX
// thread library.
//
// With the POSIX thread model, libstdc++'s guard waits on a pthread condition, its per-thread
// exception state (the stack of caught exceptions that every catch, rethrow and
// std::uncaught_exceptions use) lives in emulated TLS on pthread keys, and the unwinder sets
// its tables up with pthread_once and guards them with pthread mutexes, as the exception
// allocator guards its pool: together they link the POSIX thread library (some 33 KB) into a
// program that has one thread. These keep the same contracts, safe for any number of threads.
//
// A program that starts threads of its own (std::thread) links the thread library with them;
// our pthread functions are weak and give way to its own.
#include "runtime/thread_support.h"

#include <windows.h>

#include <cxxabi.h>

#include <cstdlib>
#include <exception>

namespace {

// The ABI's 64-bit guard: byte 0 is non-zero once the object is initialised (compiled code
// tests it before calling in); the second word holds the thread initialising it, 0 for none.
struct GuardWords {
  LONG initialised;
  volatile LONG owner;
};
static_assert(sizeof(GuardWords) == sizeof(__cxxabiv1::__guard), "the guard is 64 bits");

GuardWords* wordsOf(__cxxabiv1::__guard* g) { return reinterpret_cast<GuardWords*>(g); }

bool initialised(__cxxabiv1::__guard* g) {
  return __atomic_load_n(reinterpret_cast<unsigned char*>(g), __ATOMIC_ACQUIRE) != 0;
}

// The caught-exception stack and the uncaught count of the ABI, zero at a thread's start. The
// library keeps its fields at the front; the room behind them is spare.
constexpr size_t kExceptionStateSize = 4 * sizeof(void*);

volatile LONG stateSlotPlusOne = 0;  // TLS index + 1; 0 until the first use

DWORD stateSlot() {
  LONG known = stateSlotPlusOne;
  if (known) return static_cast<DWORD>(known - 1);
  DWORD fresh = TlsAlloc();
  if (fresh == TLS_OUT_OF_INDEXES) std::abort();
  LONG raced = InterlockedCompareExchange(&stateSlotPlusOne, static_cast<LONG>(fresh + 1), 0);
  if (!raced) return fresh;
  TlsFree(fresh);
  return static_cast<DWORD>(raced - 1);
}

}  // namespace

namespace __cxxabiv1 {

// Returns 1 when the caller is to initialise the object, 0 when it is initialised already.
// A thread that finds another one initialising it waits until that one is done or gives up.
extern "C" int __cxa_guard_acquire(__guard* g) {
  if (initialised(g)) return 0;
  GuardWords* w = wordsOf(g);
  LONG self = static_cast<LONG>(GetCurrentThreadId());
  for (;;) {
    LONG owner = InterlockedCompareExchange(&w->owner, self, 0);
    if (owner == 0) {
      if (!initialised(g)) return 1;
      InterlockedExchange(&w->owner, 0);
      return 0;
    }
    if (owner == self) std::terminate();  // the initialiser needs its own object: never ends
    Sleep(1);
    if (initialised(g)) return 0;
  }
}

extern "C" void __cxa_guard_release(__guard* g) noexcept {
  __atomic_store_n(reinterpret_cast<unsigned char*>(g), 1, __ATOMIC_RELEASE);
  InterlockedExchange(&wordsOf(g)->owner, 0);
}

// The initialiser threw: the object stays uninitialised and the next caller tries again.
extern "C" void __cxa_guard_abort(__guard* g) noexcept { InterlockedExchange(&wordsOf(g)->owner, 0); }

// Each thread's state is made on its first use and lives as long as the process: a program
// with one thread makes one. The last-error value is kept, since catch blocks read it.
extern "C" __cxa_eh_globals* __cxa_get_globals() noexcept {
  DWORD lastError = GetLastError();
  DWORD slot = stateSlot();
  void* state = TlsGetValue(slot);
  if (!state) {
    state = HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, kExceptionStateSize);
    if (!state || !TlsSetValue(slot, state)) std::abort();
  }
  SetLastError(lastError);
  return static_cast<__cxa_eh_globals*>(state);
}

extern "C" __cxa_eh_globals* __cxa_get_globals_fast() noexcept { return __cxa_get_globals(); }

}  // namespace __cxxabiv1

namespace tw {

int runOnce(long* once, void (*init)(void)) {
  if (__atomic_load_n(once, __ATOMIC_ACQUIRE) == 2) return 0;
  if (InterlockedCompareExchange(reinterpret_cast<volatile LONG*>(once), 1, 0) == 0) {
    init();
    __atomic_store_n(once, 2, __ATOMIC_RELEASE);
    return 0;
  }
  while (__atomic_load_n(once, __ATOMIC_ACQUIRE) != 2) Sleep(1);
  return 0;
}

namespace {

constexpr intptr_t kUnsetMutex = -1;

// The static initialisers, and 0, which no mutex of the library's holds.
bool unset(intptr_t value) { return value >= -3 && value <= 0; }

// The mutex's critical section, made on first use; of two threads making it at once, one
// keeps its own and the other throws its away.
CRITICAL_SECTION* sectionOf(intptr_t* mutex) {
  intptr_t value = __atomic_load_n(mutex, __ATOMIC_ACQUIRE);
  if (!unset(value)) return reinterpret_cast<CRITICAL_SECTION*>(value);
  auto* fresh = static_cast<CRITICAL_SECTION*>(HeapAlloc(GetProcessHeap(), 0, sizeof(CRITICAL_SECTION)));
  if (!fresh) std::abort();
  InitializeCriticalSection(fresh);
  if (__atomic_compare_exchange_n(mutex, &value, reinterpret_cast<intptr_t>(fresh), false, __ATOMIC_ACQ_REL,
                                  __ATOMIC_ACQUIRE))
    return fresh;
  DeleteCriticalSection(fresh);
  HeapFree(GetProcessHeap(), 0, fresh);
  return reinterpret_cast<CRITICAL_SECTION*>(value);
}

}  // namespace

int mutexInit(intptr_t* mutex) {
  *mutex = kUnsetMutex;
  return 0;
}

int mutexLock(intptr_t* mutex) {
  EnterCriticalSection(sectionOf(mutex));
  return 0;
}

int mutexUnlock(intptr_t* mutex) {
  LeaveCriticalSection(sectionOf(mutex));
  return 0;
}

int mutexDestroy(intptr_t* mutex) {
  intptr_t value = *mutex;
  if (!unset(value)) {
    DeleteCriticalSection(reinterpret_cast<CRITICAL_SECTION*>(value));
    HeapFree(GetProcessHeap(), 0, reinterpret_cast<void*>(value));
  }
  *mutex = kUnsetMutex;
  return 0;
}

}  // namespace tw

extern "C" {
__attribute__((weak)) int pthread_once(long* once, void (*init)(void)) { return tw::runOnce(once, init); }
__attribute__((weak)) int pthread_mutex_init(intptr_t* mutex, const void*) { return tw::mutexInit(mutex); }
__attribute__((weak)) int pthread_mutex_lock(intptr_t* mutex) { return tw::mutexLock(mutex); }
__attribute__((weak)) int pthread_mutex_unlock(intptr_t* mutex) { return tw::mutexUnlock(mutex); }
__attribute__((weak)) int pthread_mutex_destroy(intptr_t* mutex) { return tw::mutexDestroy(mutex); }
}
