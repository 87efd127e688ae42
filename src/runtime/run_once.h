// pthread_once on the Win32 API, for the unwinder of a program without the POSIX thread
// library (thread_support_win32.cpp). once is a pthread_once_t, a long that starts at 0
// (PTHREAD_ONCE_INIT); it then holds 1 while init runs and 2 once it has. Every caller returns
// 0, after init has run, whichever thread ran it.
#pragma once

namespace tw {

int runOnce(long* once, void (*init)(void));

}  // namespace tw
