// The registration phase: DllRegisterServer of every file in RegisterFiles.
#include "install/install_phases.h"

namespace tw {

void runRegistrationPhase(InstallContext&) {}

}  // namespace tw
