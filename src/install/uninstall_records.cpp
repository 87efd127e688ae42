// The uninstall registration in the system's list of installed programs.
#include "install/install_phases.h"

namespace tw {

void writeUninstallRegistration(InstallContext&) {}

}  // namespace tw
