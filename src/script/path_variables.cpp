#include "script/path_variables.h"

#include <map>

#include "script/setup_script.h"
#include "util/text.h"

namespace tw {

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
  if (allUsers && !(system.ntFamily() && system.administrator())) {
    x = replaceAll(x, "Common ", "");
    allUsers = false;
  }
  std::string folder = system.shellFolderValue(allUsers, x).value_or("");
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
    case PathVariable::WindowsDrive: return system.windowsFolder().substr(0, 2);
    case PathVariable::SourcePath: return withoutTrailingBackslash(system.programFolder());
    case PathVariable::SourceDrive: return withoutTrailingBackslash(system.programFolder()).substr(0, 2);
    case PathVariable::SelectedStartMenu:
      return withoutTrailingBackslash(shellFolderOf(system, "Programs") + context.startMenuGroup);
    default: {
      const char* name = shellFolderNameOf(v);
      return name ? withoutTrailingBackslash(shellFolderOf(system, name)) : "";
    }
  }
}

namespace {

// A machine described by its values; where the setup would run from is not known.
class TableMachine : public SystemFolders {
 public:
  struct Facts {
    const char* programFiles;
    const char* windows;
    const char* system;
    const char* temp;
    unsigned major;
    bool nt;
    std::map<std::string, std::string> user, machine;
  };
  explicit TableMachine(Facts f) : f_(std::move(f)) {}
  std::string programFilesDir() const override { return f_.programFiles; }
  std::string windowsFolder() const override { return f_.windows; }
  std::string systemFolder() const override { return f_.system; }
  std::string tempFolder() const override { return f_.temp; }
  std::string programFolder() const override { return ""; }
  unsigned majorVersion() const override { return f_.major; }
  bool ntFamily() const override { return f_.nt; }
  bool administrator() const override { return true; }
  std::optional<std::string> shellFolderValue(bool allUsers, const std::string& name) const override {
    const auto& keys = allUsers ? f_.machine : f_.user;
    auto found = keys.find(name);
    if (found == keys.end()) return std::nullopt;
    return found->second;
  }

 private:
  Facts f_;
};

const TableMachine& ntMachine() {
  static const TableMachine m({"C:\\Program Files (x86)", "C:\\Windows", "C:\\Windows\\system32",
                               "C:\\Users\\User\\AppData\\Local\\Temp\\", 10, true,
                               {{"Desktop", "C:\\Users\\User\\Desktop"},
                                {"Programs", "C:\\Users\\User\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs"},
                                {"Startup", "C:\\Users\\User\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Startup"},
                                {"Start Menu", "C:\\Users\\User\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu"},
                                {"AppData", "C:\\Users\\User\\AppData\\Roaming"},
                                {"Favorites", "C:\\Users\\User\\Favorites"},
                                {"Fonts", "C:\\Windows\\Fonts"},
                                {"Personal", "C:\\Users\\User\\Documents"},
                                {"SendTo", "C:\\Users\\User\\AppData\\Roaming\\Microsoft\\Windows\\SendTo"}},
                               {{"Common Desktop", "C:\\Users\\Public\\Desktop"},
                                {"Common Programs", "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs"},
                                {"Common Startup", "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\Startup"},
                                {"Common Start Menu", "C:\\ProgramData\\Microsoft\\Windows\\Start Menu"},
                                {"Common AppData", "C:\\ProgramData"}}});
  return m;
}

const TableMachine& machine98() {
  static const TableMachine m({"C:\\Program Files", "C:\\WINDOWS", "C:\\WINDOWS\\SYSTEM", "C:\\WINDOWS\\TEMP\\", 4, false,
                               {{"Desktop", "C:\\WINDOWS\\Desktop"},
                                {"Programs", "C:\\WINDOWS\\Start Menu\\Programs"},
                                {"Startup", "C:\\WINDOWS\\Start Menu\\Programs\\StartUp"},
                                {"Start Menu", "C:\\WINDOWS\\Start Menu"},
                                {"AppData", "C:\\WINDOWS\\Application Data"},
                                {"Favorites", "C:\\WINDOWS\\Favorites"},
                                {"Fonts", "C:\\WINDOWS\\FONTS"},
                                {"Personal", "C:\\My Documents"},
                                {"SendTo", "C:\\WINDOWS\\SendTo"}},
                               {}});
  return m;
}

}  // namespace

const SystemFolders& typicalMachine(TypicalMachine which) {
  return which == TypicalMachine::Nt ? static_cast<const SystemFolders&>(ntMachine()) : machine98();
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
    if (text.find(kPathVariableTokens[i]) == std::string::npos) continue;
    text = replaceAll(text, kPathVariableTokens[i], values[static_cast<PathVariable>(i)]);
  }
}

std::string expandScriptText(std::string_view script, const PathVariableValues& values) {
  std::string out;
  out.reserve(script.size() + script.size() / 8);
  for (std::string& line : splitScriptLines(script)) {
    VarChange(line, values);
    out += line;
    out += "\r\n";
  }
  return out;
}

std::string withoutTrailingBackslash(std::string_view value) {
  if (!value.empty() && value.back() == '\\') value.remove_suffix(1);
  return std::string(value);
}

}  // namespace tw
