// The exit codes of setup.exe, as deployment tools read them. The numbers are the system's own
// error codes for the same conditions (ERROR_INSTALL_USEREXIT and its neighbours), which is
// what management tools already map; the interactive setup returns the same ones.
#pragma once

namespace tw {

enum class ExitCode : int {
  Installed = 0,                // everything installed
  Cancelled = 1602,             // the user (or the progress window's Cancel) ended the run
  FatalError = 1603,            // the run failed; the message a person would have seen is logged
  AnotherSetupRunning = 1618,   // another setup of this system holds the per-machine mutex
  BadCommandLine = 1639,        // an unknown switch or a bad value; nothing was installed
  RestartStarted = 1641,        // installed, and the restart that completes it was started
  RestartRequired = 3010,       // installed; a restart completes it (a file in use was scheduled)
};

constexpr int exitCodeValue(ExitCode code) { return static_cast<int>(code); }

// The code's name in the deployment log.
constexpr const char* exitCodeName(ExitCode code) {
  switch (code) {
    case ExitCode::Installed: return "installed";
    case ExitCode::Cancelled: return "cancelled";
    case ExitCode::FatalError: return "fatal-error";
    case ExitCode::AnotherSetupRunning: return "another-setup-running";
    case ExitCode::BadCommandLine: return "bad-command-line";
    case ExitCode::RestartStarted: return "restart-started";
    case ExitCode::RestartRequired: return "restart-required";
  }
  return "";
}

}  // namespace tw
