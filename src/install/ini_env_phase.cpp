// The INI phase (ini/inis and one section per entry) and the environment phase (env/envs).
#include "install/install_phases.h"

namespace tw {

PhaseOutcome runIniPhase(InstallContext&) { return PhaseOutcome::Completed; }

PhaseOutcome runEnvironmentPhase(InstallContext&) { return PhaseOutcome::Completed; }

}  // namespace tw
