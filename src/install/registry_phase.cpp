// The registry phase: Registry/Regs and one section per entry.
#include "install/install_phases.h"

namespace tw {

PhaseOutcome runRegistryPhase(InstallContext&) { return PhaseOutcome::Completed; }

}  // namespace tw
