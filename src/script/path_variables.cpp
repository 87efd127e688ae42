/*
 * Turns %name% tokens in script text into folders and user data. pathVariableValue computes one
 * variable from a SystemFolders and a PathVariableContext, going through shellFolderOf for the
 * Explorer folders. PathVariableValues::capture asks a provider for all of them once, and
 * expandScriptText runs each line of a script through VarChange with such a snapshot. Tokens, enum
 * values and snapshot slots share one index, so their order must stay the same everywhere.
 */
#include "script/path_variables.h"

#include "script/setup_script.h"
#include "util/text.h"

namespace tw {

// The closing percent sign keeps %windows% from matching the start of %windowssystem%, so a short
// token may stand before a longer one.
const std::array<const char*, kPathVariableCount> kPathVariableTokens = {
    "%programfiles%",       "%windows%",           "%windowssystem%",        "%temp%",
    "%appfolder%",          "%username%",          "%companyname%",          "%windowsdrive%",
    "%sourcepath%",         "%sourcedrive%",       "%selected_startmenu%",   "%desktop%",
    "%alluser_desktop%",    "%user_startmenu%",    "%alluser_startmenu%",    "%startup_startmenu%",
    "%alluser_startup_startmenu%", "%user_startmenu_root%", "%alluser_startmenu_root%",
    "%user_appdata%",       "%alluser_appdata%",   "%favorites%",            "%windowsfonts%",
    "%personal_path%",      "%sendto_menu%",
};

const char* shellFolderNameOf(PathVariable v) {
  switch (v) {
    case PathVariable::Desktop: return "Desktop";
    case PathVariable::AllUserDesktop: return "Common Desktop";
    case PathVariable::UserStartMenu: return "Programs";
    case PathVariable::AllUserStartMenu: return "Common Programs";
    case PathVariable::StartupStartMenu: return "Startup";
    case PathVariable::AllUserStartupStartMenu: return "Common Startup";
    case PathVariable::UserStartMenuRoot: return "Start Menu";
    case PathVariable::AllUserStartMenuRoot: return "Common Start Menu";
    case PathVariable::UserAppData: return "AppData";
    case PathVariable::AllUserAppData: return "Common AppData";
    case PathVariable::Favorites: return "Favorites";
    case PathVariable::WindowsFonts: return "Fonts";
    case PathVariable::PersonalPath: return "Personal";
    case PathVariable::SendToMenu: return "SendTo";
    default: return nullptr;
  }
}

std::string shellFolderOf(const SystemFolders& system, const std::string& name) {
  if (system.majorVersion() < 4) return "";
  std::string x = name;
  bool allUsers = x.compare(0, 7, "Common ") == 0;
  // administrator() is reached only after ntFamily() has returned true. Without both, "Common
  // Desktop" becomes "Desktop" and the lookup goes to the user's folders.
  if (allUsers && !(system.ntFamily() && system.administrator())) {
    x = replaceAll(x, "Common ", "");
    allUsers = false;
  }
  std::string folder = system.shellFolderValue(allUsers, x).value_or("");
  // A missing value stays empty instead of becoming a lone backslash, so callers can still tell
  // that there is no folder.
  if (!folder.empty() && folder.back() != '\\') folder += '\\';
  return folder;
}

std::string pathVariableValue(PathVariable v, const SystemFolders& system, const PathVariableContext& context) {
  switch (v) {
    case PathVariable::ProgramFiles: return system.programFilesDir();
    case PathVariable::Windows: return withoutTrailingBackslash(system.windowsFolder());
    case PathVariable::WindowsSystem: return withoutTrailingBackslash(system.systemFolder());
    case PathVariable::Temp: return withoutTrailingBackslash(system.tempFolder());
    case PathVariable::AppFolder: return withoutTrailingBackslash(context.appFolder);
    case PathVariable::UserName: return withoutTrailingBackslash(context.userName);
    case PathVariable::CompanyName: return withoutTrailingBackslash(context.companyName);
    // "C:\Windows" gives "C:". An empty folder gives an empty text, since substr at position 0 is
    // valid on it.
    case PathVariable::WindowsDrive: return system.windowsFolder().substr(0, 2);
    case PathVariable::SourcePath: return withoutTrailingBackslash(system.programFolder());
    case PathVariable::SourceDrive: return withoutTrailingBackslash(system.programFolder()).substr(0, 2);
    case PathVariable::SelectedStartMenu:
      // shellFolderOf ends a found folder with a backslash, so the group can be appended directly.
      // With no group, that backslash is the one removed; with no folder, the group alone remains.
      return withoutTrailingBackslash(shellFolderOf(system, "Programs") + context.startMenuGroup);
    default: {
      const char* name = shellFolderNameOf(v);
      return name ? withoutTrailingBackslash(shellFolderOf(system, name)) : "";
    }
  }
}

PathVariableValues PathVariableValues::capture(const PathVariableProvider& provider) {
  PathVariableValues v;
  for (int i = 0; i < kPathVariableCount; ++i) v.values_[i] = provider.value(static_cast<PathVariable>(i));
  return v;
}

void VarChange(std::string& text, const PathVariableProvider& provider) {
  for (int i = 0; i < kPathVariableCount; ++i)
    text = replaceAll(text, kPathVariableTokens[i], provider.value(static_cast<PathVariable>(i)));
}

void VarChange(std::string& text, const PathVariableValues& values) {
  for (int i = 0; i < kPathVariableCount; ++i) {
    // Saves the replacement when the token is absent. The search runs on the text as already
    // changed, so a token inserted by an earlier row is still found.
    if (text.find(kPathVariableTokens[i]) == std::string::npos) continue;
    text = replaceAll(text, kPathVariableTokens[i], values[static_cast<PathVariable>(i)]);
  }
}

std::string expandScriptText(std::string_view script, const PathVariableValues& values) {
  std::string out;
  // Room for growth by an eighth; a longer result only costs another allocation.
  out.reserve(script.size() + script.size() / 8);
  for (std::string& line : splitScriptLines(script)) {
    VarChange(line, values);
    out += line;
    out += "\r\n";
  }
  return out;
}

std::string withoutTrailingBackslash(std::string_view value) {
  // One backslash goes, not all of them: "C:\" becomes "C:", while a value ending in two keeps
  // one.
  if (!value.empty() && value.back() == '\\') value.remove_suffix(1);
  return std::string(value);
}

}  // namespace tw
