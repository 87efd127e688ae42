// Where the running program's own file is, so a tool can find the files installed beside it.
#pragma once

#include <string>

namespace tw {

// The full path of the running executable; empty when the system cannot tell.
std::string executablePath();

}  // namespace tw
