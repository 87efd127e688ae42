// The setup without its wizard, for deployment tools: the choices come from the switches and
// the script's defaults, every question is answered by a fixed rule, and the outcome is the
// exit code. /VERYSILENT makes no window at all; /SILENT shows the progress window only.
#pragma once

#include <string>

#include "app/command_line.h"
#include "install/deployment_log.h"
#include "install/exit_codes.h"
#include "install/install_view.h"

namespace tw {

// The answer a run without a person gives to one of the run's messages: the default answer,
// except that a missing disk or archive fails rather than waits, and the abort question, which
// only follows a Cancel the user confirmed, is answered Yes.
MessageAnswer unattendedAnswer(const RunMessage& message);

// Installs the package of the program at programPath. log is open; every step goes to it.
ExitCode runUnattended(const CommandLineOptions& options, const std::string& programPath, DeploymentLog& log);

}  // namespace tw
