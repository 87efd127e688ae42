// The shortcut phase: Startmenu/sms and one section per shortcut.
#include "install/install_phases.h"

namespace tw {

PhaseOutcome runShortcutPhase(InstallContext&) { return PhaseOutcome::Completed; }

}  // namespace tw
