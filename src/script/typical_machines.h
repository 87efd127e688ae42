// The systems twpack audit expands path variables for, described by what the setup would read
// there; pathVariableValue turns them into values by the setup's own rules. Apart from the
// path-variable code so that the setup itself carries none of it.
#pragma once

#include "script/path_variables.h"

namespace tw {

// Typical machines: "nt", 64-bit Windows 10 run as an administrator by a user "User" (a
// 32-bit setup sees the 32-bit programs' folder there); "98", Windows 98 with one user.
enum class TypicalMachine { Nt, Windows98 };
const SystemFolders& typicalMachine(TypicalMachine which);

}  // namespace tw
