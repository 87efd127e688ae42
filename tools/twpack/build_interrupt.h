// Ctrl-C and termination requests during a build: the handler only raises a flag, and the
// build checks it between chunks, then removes what it wrote and stops.
#pragma once

namespace tw::twpack {

// Installs the handler for SIGINT and SIGTERM (Ctrl-C and Ctrl-Break on Windows consoles).
void installInterruptHandler();
bool interrupted();
// For tests: as if the user had pressed Ctrl-C.
void raiseInterruptFlag();
void clearInterruptFlag();

}  // namespace tw::twpack
