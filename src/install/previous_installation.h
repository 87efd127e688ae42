// The installation of the same product that a run goes over: the entry of the same Appname in
// the system's list of installed programs, and the uninstall log it names.
#pragma once

#include <string>
#include <vector>

#include "install/install_record.h"

namespace tw {

struct PreviousInstallation {
  bool registered = false;  // the entry is there
  std::string version;      // its DisplayVersion, empty when it has none
  std::string logPath;      // the log its UninstallString names, empty when it names none
  bool logFound = false;    // that log could be read
  bool logTrusted = false;  // and matches the entry's UninstallLogHash
  std::vector<std::string> logBody;  // the trusted log's body lines
  InstallRecord record;              // what the earlier run installed, beside its trusted log
};

// Looks the product up; nothing found is an entry that is not registered.
PreviousInstallation findPreviousInstallation(const std::string& appname);

}  // namespace tw
