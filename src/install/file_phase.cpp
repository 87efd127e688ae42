// The file phase: the chosen components' files and folders.
#include "install/install_phases.h"

namespace tw {

PhaseOutcome runFilePhase(InstallContext&) { return PhaseOutcome::Completed; }

}  // namespace tw
