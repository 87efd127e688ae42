// The removal of one installation from its uninstall log on the real system: files (in reverse
// log order), registry values and keys, the folders left empty, the log itself and the entry
// in the list of installed programs. Win32 only.
#pragma once

#include <string>
#include <vector>

#include "uninstall/uninstall_log_reader.h"

namespace tw {

// What the removal tells the user while it works.
class RemovalView {
 public:
  virtual ~RemovalView() = default;
  virtual void setDetail(const std::string& text) = 0;
  virtual void setGauge(int position, int maximum) = 0;
  virtual void processMessages() = 0;
};

struct RemovalReport {
  int filesRemoved = 0;
  int valuesRemoved = 0;
  int keysRemoved = 0;
  int foldersRemoved = 0;
  bool logRemoved = false;
  bool registrationRemoved = false;
  std::vector<std::string> atRestart;     // files and folders deleted at the next restart
  std::vector<std::string> keptFolders;   // "folder" : not empty
  std::vector<std::string> keptKeys;      // "ROOT\path (what it holds)"
  std::vector<std::string> skippedLines;  // "line N: text (why)"
  std::vector<std::string> failures;      // "what: why"
  bool restartNeeded() const { return !atRestart.empty(); }
};

// The registration key below HKEY_LOCAL_MACHINE for an Appname; empty when the Appname would
// name the list itself.
std::string registrationKeyFor(const std::string& appname);

// The value the setup stores beside the registration: the log's SHA-256 in hexadecimal.
constexpr char kUninstallLogHashValue[] = "UninstallLogHash";

enum class LogTrust { Verified, Changed, Unverifiable };
// Compares the log's bytes with the fingerprint in the product's registration.
LogTrust checkLogTrust(const std::string& appname, const std::string& logBytes);

// Removes everything the body names, then, unless something could not be removed (the log then
// stays, so that another run can finish the work), the log, the folders left empty and the
// registration.
RemovalReport removeInstallation(const std::string& logPath, const UninstallLogContents& log, RemovalView& view);

}  // namespace tw
