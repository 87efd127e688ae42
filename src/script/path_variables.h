// Path variables: %name% tokens standing for folders of the target system and values the
// user typed. VarChange replaces the 25 tokens one after another in the fixed order below,
// each with the replace-all rule (every occurrence, case-sensitive, left to right, inserted
// text not searched again), so a value holding a later row's token is expanded by that row
// and one holding an earlier row's token keeps it.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace tw {

enum class PathVariable {
  ProgramFiles,             // %programfiles%
  Windows,                  // %windows%
  WindowsSystem,            // %windowssystem%
  Temp,                     // %temp%
  AppFolder,                // %appfolder%
  UserName,                 // %username%
  CompanyName,              // %companyname%
  WindowsDrive,             // %windowsdrive%
  SourcePath,               // %sourcepath%
  SourceDrive,              // %sourcedrive%
  SelectedStartMenu,        // %selected_startmenu%
  Desktop,                  // %desktop%
  AllUserDesktop,           // %alluser_desktop%
  UserStartMenu,            // %user_startmenu%
  AllUserStartMenu,         // %alluser_startmenu%
  StartupStartMenu,         // %startup_startmenu%
  AllUserStartupStartMenu,  // %alluser_startup_startmenu%
  UserStartMenuRoot,        // %user_startmenu_root%
  AllUserStartMenuRoot,     // %alluser_startmenu_root%
  UserAppData,              // %user_appdata%
  AllUserAppData,           // %alluser_appdata%
  Favorites,                // %favorites%
  WindowsFonts,             // %windowsfonts%
  PersonalPath,             // %personal_path%
  SendToMenu,               // %sendto_menu%
};
constexpr int kPathVariableCount = 25;

// The tokens in replacement order; kPathVariableTokens[i] belongs to PathVariable(i).
extern const std::array<const char*, kPathVariableCount> kPathVariableTokens;

// Rows 12-25 are shell folders; the name the shell-folder lookup reads for each
// ("Desktop", "Common Desktop", ...), or nullptr for the other rows.
const char* shellFolderNameOf(PathVariable v);

// Where the values come from: the runtime's Win32 provider, or a table in tests and tools.
class PathVariableProvider {
 public:
  virtual ~PathVariableProvider() = default;
  virtual std::string value(PathVariable v) const = 0;
};

// The 25 values taken at one moment; expanding a whole script with one snapshot gives the
// same text as asking the provider afresh for every line, since nothing can change them
// while the script is written.
class PathVariableValues {
 public:
  static PathVariableValues capture(const PathVariableProvider& provider);
  const std::string& operator[](PathVariable v) const { return values_[static_cast<size_t>(v)]; }
  std::string& operator[](PathVariable v) { return values_[static_cast<size_t>(v)]; }

 private:
  std::array<std::string, kPathVariableCount> values_;
};

// The values that come from the setup rather than the system; the owner keeps them current
// (the wizard changes the destination, the user fields and the start-menu group).
struct PathVariableContext {
  std::string appFolder;       // the destination folder
  std::string userName;        // the wizard's name field
  std::string companyName;     // the wizard's company field
  std::string startMenuGroup;  // StartMenuDefName, then the group chosen on the Start-menu page
};

// What a system makes the values of: the running one (the runtime), or a typical machine
// (twpack audit). The rules that turn these into the 25 values are pathVariableValue's alone.
class SystemFolders {
 public:
  virtual ~SystemFolders() = default;
  virtual std::string programFilesDir() const = 0;  // CurrentVersion's ProgramFilesDir, as stored
  virtual std::string windowsFolder() const = 0;
  virtual std::string systemFolder() const = 0;
  virtual std::string tempFolder() const = 0;
  virtual std::string programFolder() const = 0;  // the running program's folder, ending in "\"
  virtual unsigned majorVersion() const = 0;
  virtual bool ntFamily() const = 0;
  virtual bool administrator() const = 0;  // asked only on an NT-family system
  // The value `name` of Explorer's Shell Folders key: the machine's (allUsers) or the user's.
  virtual std::optional<std::string> shellFolderValue(bool allUsers, const std::string& name) const = 0;
};

// The shell-folder lookup: the folder with a trailing backslash, or empty. Names starting
// with "Common " read the all-users folder only on an NT-family system with administrator
// rights; otherwise "Common " is removed and the user's folder is read. Empty below major
// version 4.
std::string shellFolderOf(const SystemFolders& system, const std::string& name);

// One variable's value on that system for that setup.
std::string pathVariableValue(PathVariable v, const SystemFolders& system, const PathVariableContext& context);

// Replaces every path variable in text, asking the provider for all 25 values on each call.
void VarChange(std::string& text, const PathVariableProvider& provider);
// The same with values taken once.
void VarChange(std::string& text, const PathVariableValues& values);

// The expanded copy of a whole script: every line as the script reader splits it, passed
// through VarChange with one snapshot of the values and ended by CR LF, headers and keys
// included.
std::string expandScriptText(std::string_view script, const PathVariableValues& values);

// Drops one trailing backslash: the rule for every value except %programfiles%.
std::string withoutTrailingBackslash(std::string_view value);

}  // namespace tw
