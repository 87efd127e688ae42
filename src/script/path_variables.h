// Path variables: %name% tokens standing for folders of the target system and values the
// user typed. VarChange replaces the 25 tokens one after another in the fixed order below,
// each with the replace-all rule (every occurrence, case-sensitive, left to right, inserted
// text not searched again), so a value holding a later row's token is expanded by that row
// and one holding an earlier row's token keeps it.
#pragma once

#include <array>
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
