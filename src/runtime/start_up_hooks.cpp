// Three hooks the C runtime's start-up installs, in place of its own versions, for a program
// that uses neither signal() nor the math library's error reports nor the runtime's per-thread
// key destructors (nothing here registers one; a program that does links the runtime's TLS
// callback with them, and the two definitions stop the link).
//
//   _matherr                 the runtime's prints each math error to stderr, with fprintf;
//                            this one leaves it to the library's default handling
//   _gnu_exception_handler   the top-level exception filter: the runtime's hands access
//                            violations and the like to signal() handlers, which we never
//                            set, and otherwise to the filter it replaced, as this one does
//   __mingw_TLScallback      the runtime's runs those key destructors as threads end; this
//                            one keeps only its reset of the floating-point unit for each
//                            new thread
// Together 1.9 KB of setup.exe, with their imports.
#include <windows.h>

#include <float.h>
#include <math.h>

extern "C" {

int __cdecl _matherr(struct _exception*) { return 0; }

LPTOP_LEVEL_EXCEPTION_FILTER __mingw_oldexcpt_handler = nullptr;

LONG CALLBACK _gnu_exception_handler(EXCEPTION_POINTERS* exception) {
  return __mingw_oldexcpt_handler ? __mingw_oldexcpt_handler(exception) : EXCEPTION_CONTINUE_SEARCH;
}

BOOL __mingw_TLScallback(HANDLE, DWORD reason, LPVOID) {
  if (reason == DLL_THREAD_ATTACH) _fpreset();
  return TRUE;
}

}
