// The product's entry in the system's list of installed programs: the key below
// HKEY_LOCAL_MACHINE and the values written there, worked out apart from the registry so
// that each rule reads (and is tested) on its own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tw {

constexpr char kUninstallListKey[] = "software\\microsoft\\windows\\currentversion\\uninstall\\";
constexpr char kUninstallerFileName[] = "unmarlowen.exe";

struct UninstallRegistrationInput {
  std::string appname;
  std::string displayName;        // General/UninstallString (default Appname)
  std::string windowsFolder;      // with a trailing backslash
  std::string destinationFolder;  // as the run installs into it
  std::string undoFileName;       // General/UndoFileName (default uninstall.uni)
  std::string version;            // General/AppVersion, may be empty
  std::string publisher;          // General/Publisher, may be empty
  uint64_t installedBytes = 0;    // the chosen components' sizes
  std::string displayIcon;        // the installed finish program, or empty
  std::string logHash;            // the log's SHA-256 (UninstallLog::digest), or empty
  std::string installDate;        // YYYYMMDD, the day of this run, or empty
};

struct UninstallRegistryValue {
  std::string name;
  bool isNumber = false;
  std::string text;     // REG_SZ
  uint32_t number = 0;  // REG_DWORD
};

// The key "software\microsoft\windows\currentversion\uninstall\" + Appname; nothing for an
// Appname that would name the list itself (empty, or backslashes only).
std::optional<std::string> uninstallRegistrationKey(const std::string& appname);

// The command line: the uninstaller in the Windows folder, then the log in double quotes,
// e.g. C:\WINDOWS\unmarlowen.exe "C:\Program Files\MyApp\uninstall.uni".
std::string uninstallCommandLine(const std::string& windowsFolder, const std::string& destinationFolder,
                                 const std::string& undoFileName);

// DisplayName and UninstallString first, then what the list shows beside them: DisplayVersion
// and Publisher when given, InstallLocation, EstimatedSize (KiB, rounded up), InstallDate and
// DisplayIcon when given, NoModify and NoRepair; then QuietUninstallString (the command line and " /S") and,
// when known, UninstallLogHash, which the uninstaller checks the log against.
std::vector<UninstallRegistryValue> uninstallRegistrationValues(const UninstallRegistrationInput& in);

// The log an entry's UninstallString names: the text between its first two double quotes;
// nothing when there is none.
std::optional<std::string> logPathOfCommandLine(const std::string& uninstallString);

// Two versions as dotted decimal numbers ("1.10" is later than "1.9"; missing parts count as
// 0, so "2" and "2.0.0" are the same): below 0 when a is earlier, 0 when the same, above 0
// when later; nothing when either is not such a number.
std::optional<int> compareDottedVersions(const std::string& a, const std::string& b);

// The day as the list's InstallDate writes it.
std::string installDateText(int year, int month, int day);

}  // namespace tw
