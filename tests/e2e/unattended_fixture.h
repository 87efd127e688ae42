// What the unattended cases share: a small product packed the way twpack packs one (setup.exe
// with the setup archive and the data archive appended), started with a command line as a
// deployment tool starts it, its exit code, and its deployment log read back.
#pragma once

#include <windows.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "install/deployment_log.h"
#include "setup_fixture.h"

namespace tw::test {

constexpr DWORD kUnattendedTimeout = 60000;

constexpr DWORD kInstalled = 0;
constexpr DWORD kCancelled = 1602;
constexpr DWORD kFatalError = 1603;
constexpr DWORD kAnotherSetupRunning = 1618;
constexpr DWORD kBadCommandLine = 1639;
constexpr DWORD kRestartStarted = 1641;
constexpr DWORD kRestartRequired = 3010;

using Files = std::vector<std::pair<std::string, std::string>>;  // data entry name, bytes
using Log = std::vector<DeploymentLogEntry>;

// The product of most cases, "Quietly": three components in the script's order
//   1 Core    required, in every type          core.txt      in dest
//   2 Docs    Typical only                     docs\doc.txt
//   3 Extras  pre-checked in the custom list   extras\extra.txt
// a registry value and an INI entry each for the user name and the company, and a start-menu
// shortcut to core.txt in the chosen group.
struct ProductOptions {
  bool nameOptional = true;
  bool customSupported = true;
  std::string coreFlags = "1000";
  std::string coreSize;  // Core's Size as the script states it; empty: its file's size
  std::vector<std::string> extraCoreLines;  // more file entries of Core
};

class UnattendedFixture : public SetupFixture {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::vector<std::string> productScript(const ProductOptions& options = {}) const;
  Files productFiles() const;
  // An appended package from the script and the data files; returns its path. damaged: a byte
  // inside the compressed stream of the block that holds damagedEntry's start is changed.
  // runtime: the setup.exe the package is appended to; empty: the one built.
  std::string package(const std::vector<std::string>& scriptLines, const Files& files, bool damaged = false,
                      const std::string& runtime = "");
  std::string product(const ProductOptions& options = {}) { return package(productScript(options), productFiles()); }

  // Starts exe with the arguments as written (TMP is the fixture's tmp folder unless
  // ownTemp is false) and waits for its end: the exit code, or ~0u when it did not end.
  DWORD run(const std::string& exe, const std::string& arguments, const std::map<std::string, std::string>& env = {},
            bool ownTemp = true);
  // The deployment log at path, parsed; a parse error fails the case.
  Log readLog(const std::string& path) const;

  // The product with Rollback=1 and a system variable (kRollbackVariable) set to dest.
  std::vector<std::string> rollbackScript(const ProductOptions& options = {}) const;
  // What the machine holds before a run to be rolled back, for it to change: dest with an older
  // core.txt (replaced by rule) and quietly.ini, the product's Owner value as REG_EXPAND_SZ and
  // the system variable with a value of its own.
  void makeEarlierState();

  // Which of the three components' files are in dest.
  std::vector<std::string> installedComponents() const;
  std::string registryValue(const std::string& name) const;  // "<missing>" when absent

  std::map<std::string, std::string> setupEntries;  // further setup-archive entries of package()
  uint32_t solidBlockLimit = kSolidBlockSize;       // the largest block package() writes
  size_t damagedEntry = 0;                          // a place in package()'s files
  std::string dest;     // the destination folder: work\Program\Quietly (absent until installed)
  std::string logFile;  // work\logs\setup log.txt, for /LOG
  std::string programs;  // the start menu's programs folder, with a trailing backslash
};

// The start-menu group the product's script offers by default.
constexpr char kDefaultGroup[] = "Quietly Default";
constexpr char kProductKey[] = "Software\\TidewrightUnattendedTest\\Quietly";
constexpr char kProductEntry[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Quietly";
constexpr char kRollbackVariable[] = "TW_ROLLBACK_TEST";

// A command-line argument in double quotes.
inline std::string inQuotes(const std::string& s) { return "\"" + s + "\""; }

// The lines of the log with that phase and action.
Log linesOf(const Log& log, const std::string& phase, const std::string& action);
// One line per entry, fields split by " | ", for failure messages.
std::string describe(const Log& log);
// Whether any field of any line holds the text.
bool mentions(const Log& log, const std::string& text);

// A registration that holds the run until the test lets it go (see register_gate.cpp).
class RegisterGate {
 public:
  explicit RegisterGate(const std::string& name);
  ~RegisterGate();
  RegisterGate(const RegisterGate&) = delete;
  RegisterGate& operator=(const RegisterGate&) = delete;

  // The setup's environment that makes the gate hold it.
  std::map<std::string, std::string> environment() const { return {{"TW_REGISTER_GATE", name_}}; }
  bool waitReached(DWORD milliseconds) const;
  void release() const;
  // The gate DLL's bytes, to pack as a component file.
  static std::string dll();

 private:
  std::string name_;
  HANDLE reached_;
  HANDLE release_;
};

}  // namespace tw::test
