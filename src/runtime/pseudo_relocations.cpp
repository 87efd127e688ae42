// The start-up's pass over the pseudo-relocation list, in place of the C runtime's.
//
// The linker lists a pseudo-relocation where code reaches data that a DLL exports without
// declaring it dllimport; the runtime's pass patches those at start-up, and with it links
// section lookups, VirtualProtect and a printf for its errors (some 3 KB). Our programs reach
// no such data, so the list is empty: this pass only stops a program whose list is not.
#include <windows.h>

extern "C" {

extern const char __RUNTIME_PSEUDO_RELOC_LIST__[];
extern const char __RUNTIME_PSEUDO_RELOC_LIST_END__[];

void _pei386_runtime_relocator(void) {
  if (+__RUNTIME_PSEUDO_RELOC_LIST__ != +__RUNTIME_PSEUDO_RELOC_LIST_END__)
    FatalAppExitA(0, "This program reaches DLL data that needs pseudo-relocations, which it cannot apply.");
}

}
