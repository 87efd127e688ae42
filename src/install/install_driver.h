// The installation run: every step from the gauge's maximum to the closed log, in order. The
// caller (TfProgress.Install, or an unattended run) builds the context over its view.
#pragma once

#include "install/exit_codes.h"
#include "install/install_context.h"
#include "script/path_variables.h"

namespace tw {

// Runs the installation. Completed: the view's runCompleted() has been called. Aborted:
// state.CancelRequested is set, nothing after the stopping point ran, the log is closed as far
// as it got. paths gives the path-variable values, taken once for the script's expansion.
PhaseOutcome runInstallation(InstallContext& ctx, const PathVariableProvider& paths);

// The exit code a run's end gives the setup: installed, or a restart completes it; an aborted
// run was cancelled when the user's Cancel ended it, and failed when an error did.
ExitCode runExitCode(const InstallContext& ctx, PhaseOutcome outcome);

// M: 1 plus every decimal entry of sizes (anything else counts as 0), held to 32 bits.
int32_t gaugeMaximumOf(const std::vector<std::string>& sizes);

}  // namespace tw
