// The Win32 code behind the POSIX thread calls that the unwinder and the exception allocator
// make in a program without the POSIX thread library (thread_support_win32.cpp), by names of
// their own so that a test can reach them where that library is linked too.
#pragma once

#include <cstdint>

namespace tw {

// pthread_once: once is a pthread_once_t, a long that starts at 0 (PTHREAD_ONCE_INIT); it
// then holds 1 while init runs and 2 once it has. Every caller returns 0, after init has run,
// whichever thread ran it.
int runOnce(long* once, void (*init)(void));

// pthread_mutex_*: mutex is a pthread_mutex_t, an intptr_t. A static initialiser (-1, -2 or
// -3, for the default, error-checking and recursive kinds) or mutexInit leaves it unset; the
// first lock sets it to a critical section, which makes every kind recursive. All return 0.
int mutexInit(intptr_t* mutex);
int mutexLock(intptr_t* mutex);
int mutexUnlock(intptr_t* mutex);
int mutexDestroy(intptr_t* mutex);

}  // namespace tw
