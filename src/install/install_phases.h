// The phases of the installation run, in the order the driver calls them. Each takes the
// run's context; an Aborted outcome ends the run at once.
#pragma once

#include "install/install_context.h"
#include "install/install_record.h"

namespace tw {

// Extracts the uninstaller from the setup archive and copies it into the Windows folder unless
// an installed one of this build or later is kept. Failures are reported or ignored; the run
// goes on.
void runUninstallerStep(InstallContext& ctx);

// The chosen components' files and folders (file_phase.cpp).
PhaseOutcome runFilePhase(InstallContext& ctx);

// Registry/Regs and Reg1..Regn (registry_phase.cpp).
PhaseOutcome runRegistryPhase(InstallContext& ctx);

// ini/inis with ini1..inin, and env/envs with env1..envn (ini_env_phase.cpp).
PhaseOutcome runIniPhase(InstallContext& ctx);
PhaseOutcome runEnvironmentPhase(InstallContext& ctx);

// Startmenu/sms with sm1..smn; adds M div 50 to the gauge per shortcut (shortcut_phase.cpp).
PhaseOutcome runShortcutPhase(InstallContext& ctx);

// Self-registers the files in RegisterFiles. A Yes in its cancel check ends only this phase;
// the driver's cancel check before finalizing asks again (registration_phase.cpp).
void runRegistrationPhase(InstallContext& ctx);

// The product's entry in the system's list of installed programs; a failure is reported and
// the run goes on (uninstall_records.cpp).
void writeUninstallRegistration(InstallContext& ctx);

// Over an earlier installation: the files it installed that this package no longer ships, when
// unchanged since by its record, are deleted and their lines not carried over
// (upgrade_cleanup.cpp).
void removeFilesNoLongerShipped(InstallContext& ctx, const InstallRecord& previous);
// Over an earlier installation: the registry values (variables among them) it set that the
// script no longer writes, when they still hold what it set, and the keys it made that are then
// empty, are deleted and their lines not carried over (upgrade_cleanup.cpp).
void removeRegistryNoLongerWritten(InstallContext& ctx);
// The record of what the completed run installed, beside the log (install_record.h).
void writeInstallRecord(InstallContext& ctx);

}  // namespace tw
