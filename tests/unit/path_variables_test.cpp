#include "script/path_variables.h"

#include <gtest/gtest.h>

#include <map>

#include "script/setup_script.h"
#include "script/typical_machines.h"

namespace tw {
namespace {

// Values as the Win32 provider would give them on one machine; that provider itself is
// tested under Wine.
class TableProvider : public PathVariableProvider {
 public:
  std::map<PathVariable, std::string> values;
  // Mutable because value() is const and still has to count.
  mutable int calls = 0;
  std::string value(PathVariable v) const override {
    ++calls;
    auto it = values.find(v);
    // A variable that is not in the table has an empty value, so its token vanishes:
    // %companyname%x becomes x.
    return it == values.end() ? "" : it->second;
  }
};

TableProvider machine() {
  TableProvider p;
  // ProgramFiles is the one value here that ends in a backslash. Values go in unchanged, which is
  // why %programfiles%\MyApp is expected with two backslashes in the middle.
  p.values = {
      {PathVariable::ProgramFiles, "C:\\Program Files\\"},
      {PathVariable::Windows, "C:\\WINDOWS"},
      {PathVariable::WindowsSystem, "C:\\WINDOWS\\system32"},
      {PathVariable::AppFolder, "C:"},
      {PathVariable::UserName, "Ann"},
      {PathVariable::WindowsDrive, "C:"},
      {PathVariable::WindowsFonts, "C:\\WINDOWS\\Fonts"},
      {PathVariable::Temp, "%appfolder%\\tmp"},        // a later row's token: expanded by it
      {PathVariable::SourcePath, "%windows%\\src"},    // an earlier row's token: kept
      {PathVariable::Desktop, "D:\\Desk"},
  };
  return p;
}

struct ExpandCase {
  const char* text;
  const char* expected;
};

TEST(PathVariablesTest, VarChange) {
  const ExpandCase cases[] = {
      {"%appfolder%\\app.exe", "C:\\app.exe"},
      {"%AppFolder%\\app.exe", "%AppFolder%\\app.exe"},
      {"%windows%\\%windowssystem%", "C:\\WINDOWS\\C:\\WINDOWS\\system32"},
      {"%windowsdrive% %windowsfonts%", "C: C:\\WINDOWS\\Fonts"},
      {"%foo%", "%foo%"},
      {"%desktop%;%desktop%;%desktop%", "D:\\Desk;D:\\Desk;D:\\Desk"},
      {"[%username%]", "[Ann]"},
      {"%companyname%x", "x"},
      {"%favorites%\\x.url", "\\x.url"},
      {"%programfiles%\\MyApp", "C:\\Program Files\\\\MyApp"},
      {"%temp%", "C:\\tmp"},
      {"%sourcepath%", "%windows%\\src"},
      {"%windows", "%windows"},
      {"", ""},
  };
  TableProvider p = machine();
  // The snapshot is taken once for all rows, while the other overload asks the provider on each
  // call; both must give the same text.
  PathVariableValues once = PathVariableValues::capture(p);
  for (const auto& c : cases) {
    std::string a = c.text, b = c.text;
    VarChange(a, p);
    VarChange(b, once);
    EXPECT_EQ(a, c.expected) << c.text;
    EXPECT_EQ(b, c.expected) << c.text;
  }
}

TEST(PathVariablesTest, EveryCallAsksForAllValuesAfresh) {
  TableProvider p = machine();
  std::string text = "no tokens";
  VarChange(text, p);
  VarChange(text, p);
  // The text holds no token, yet each of the two calls asks once for every variable.
  EXPECT_EQ(p.calls, 2 * kPathVariableCount);
  p.values[PathVariable::AppFolder] = "E:\\New";  // the wizard changed the destination
  text = "%appfolder%";
  VarChange(text, p);
  EXPECT_EQ(text, "E:\\New");
}

TEST(PathVariablesTest, ExpandedScriptHasEveryLineEndedByCrLf) {
  PathVariableValues values = PathVariableValues::capture(machine());
  // A lone CR is a line end of its own, so the two CRs after x give an empty line between A and B.
  // The last line gains a CRLF that the input lacks.
  EXPECT_EQ(expandScriptText("[%username%]\nA=%appfolder%\\x\r\rB=%windowsdrive%", values),
            "[Ann]\r\nA=C:\\x\r\n\r\nB=C:\r\n");
  EXPECT_EQ(expandScriptText("", values), "");
  // The expanded copy reads as the same sections and keys, with the values replaced.
  SetupScript expanded = SetupScript::parse(expandScriptText("[Files]\r\nDefaultFolder=%appfolder%\\Tool\r\n", values));
  EXPECT_EQ(expanded.readString("Files", "DefaultFolder", ""), "C:\\Tool");
}

TEST(PathVariablesTest, TokenTable) {
  EXPECT_STREQ(kPathVariableTokens[0], "%programfiles%");
  EXPECT_STREQ(kPathVariableTokens[static_cast<int>(PathVariable::SelectedStartMenu)], "%selected_startmenu%");
  EXPECT_STREQ(kPathVariableTokens[kPathVariableCount - 1], "%sendto_menu%");
  EXPECT_STREQ(shellFolderNameOf(PathVariable::AllUserStartupStartMenu), "Common Startup");
  EXPECT_STREQ(shellFolderNameOf(PathVariable::PersonalPath), "Personal");
  EXPECT_EQ(shellFolderNameOf(PathVariable::SelectedStartMenu), nullptr);
  int shellRows = 0;
  // The cast treats the enum values as running from 0 to kPathVariableCount - 1, in step with the
  // token table.
  for (int i = 0; i < kPathVariableCount; ++i) shellRows += shellFolderNameOf(static_cast<PathVariable>(i)) != nullptr;
  EXPECT_EQ(shellRows, 14);
  EXPECT_EQ(withoutTrailingBackslash("C:\\"), "C:");
  // Just one backslash goes, even where two stand at the end.
  EXPECT_EQ(withoutTrailingBackslash("C:\\a\\\\"), "C:\\a\\");
}

struct MachineCase {
  PathVariable variable;
  const char* nt;
  const char* w98;
};

// Every variable on both typical machines, by the runtime's rules: "Common " folders fall
// back to the user's on 9x, ProgramFilesDir keeps its backslash rule, and what only the run
// knows is empty.
TEST(PathVariablesTest, TypicalMachines) {
  const MachineCase cases[] = {
      {PathVariable::ProgramFiles, "C:\\Program Files (x86)", "C:\\Program Files"},
      {PathVariable::Windows, "C:\\Windows", "C:\\WINDOWS"},
      {PathVariable::WindowsSystem, "C:\\Windows\\system32", "C:\\WINDOWS\\SYSTEM"},
      {PathVariable::Temp, "C:\\Users\\User\\AppData\\Local\\Temp", "C:\\WINDOWS\\TEMP"},
      {PathVariable::AppFolder, "D:\\Apps\\Tool", "D:\\Apps\\Tool"},
      {PathVariable::UserName, "Ann", "Ann"},
      {PathVariable::CompanyName, "", ""},
      {PathVariable::WindowsDrive, "C:", "C:"},
      {PathVariable::SourcePath, "", ""},
      {PathVariable::SourceDrive, "", ""},
      {PathVariable::SelectedStartMenu, "C:\\Users\\User\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Acme",
       "C:\\WINDOWS\\Start Menu\\Programs\\Acme"},
      {PathVariable::Desktop, "C:\\Users\\User\\Desktop", "C:\\WINDOWS\\Desktop"},
      {PathVariable::AllUserDesktop, "C:\\Users\\Public\\Desktop", "C:\\WINDOWS\\Desktop"},
      {PathVariable::UserStartMenu, "C:\\Users\\User\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs",
       "C:\\WINDOWS\\Start Menu\\Programs"},
      {PathVariable::AllUserStartMenu, "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs",
       "C:\\WINDOWS\\Start Menu\\Programs"},
      {PathVariable::StartupStartMenu,
       "C:\\Users\\User\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Startup",
       "C:\\WINDOWS\\Start Menu\\Programs\\StartUp"},
      {PathVariable::AllUserStartupStartMenu, "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\Startup",
       "C:\\WINDOWS\\Start Menu\\Programs\\StartUp"},
      {PathVariable::UserStartMenuRoot, "C:\\Users\\User\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu",
       "C:\\WINDOWS\\Start Menu"},
      {PathVariable::AllUserStartMenuRoot, "C:\\ProgramData\\Microsoft\\Windows\\Start Menu", "C:\\WINDOWS\\Start Menu"},
      {PathVariable::UserAppData, "C:\\Users\\User\\AppData\\Roaming", "C:\\WINDOWS\\Application Data"},
      {PathVariable::AllUserAppData, "C:\\ProgramData", "C:\\WINDOWS\\Application Data"},
      {PathVariable::Favorites, "C:\\Users\\User\\Favorites", "C:\\WINDOWS\\Favorites"},
      {PathVariable::WindowsFonts, "C:\\Windows\\Fonts", "C:\\WINDOWS\\FONTS"},
      {PathVariable::PersonalPath, "C:\\Users\\User\\Documents", "C:\\My Documents"},
      {PathVariable::SendToMenu, "C:\\Users\\User\\AppData\\Roaming\\Microsoft\\Windows\\SendTo", "C:\\WINDOWS\\SendTo"},
  };
  static_assert(sizeof cases / sizeof cases[0] == kPathVariableCount);
  const PathVariableContext context{"D:\\Apps\\Tool\\", "Ann", "", "Acme"};
  for (const MachineCase& c : cases) {
    SCOPED_TRACE(kPathVariableTokens[static_cast<size_t>(c.variable)]);
    EXPECT_EQ(pathVariableValue(c.variable, typicalMachine(TypicalMachine::Nt), context), c.nt);
    EXPECT_EQ(pathVariableValue(c.variable, typicalMachine(TypicalMachine::Windows98), context), c.w98);
  }
}

// A system whose every answer the test chooses, for the lookup rule's branches.
class ChosenSystem : public SystemFolders {
 public:
  unsigned major = 10;
  bool nt = true;
  bool admin = true;
  mutable int adminAsked = 0;
  std::map<std::pair<bool, std::string>, std::string> folders;
  std::string programFilesDir() const override { return "C:\\PF\\"; }
  std::string windowsFolder() const override { return "C:\\WIN\\"; }
  std::string systemFolder() const override { return "C:\\WIN\\SYS"; }
  std::string tempFolder() const override { return "C:\\T\\"; }
  std::string programFolder() const override { return "E:\\setup\\"; }
  unsigned majorVersion() const override { return major; }
  bool ntFamily() const override { return nt; }
  bool administrator() const override {
    ++adminAsked;
    return admin;
  }
  std::optional<std::string> shellFolderValue(bool allUsers, const std::string& name) const override {
    auto found = folders.find({allUsers, name});
    if (found == folders.end()) return std::nullopt;
    return found->second;
  }
};

TEST(PathVariablesTest, ShellFolderRule) {
  ChosenSystem s;
  s.folders = {{{false, "Desktop"}, "C:\\Me\\Desktop"}, {{true, "Common Desktop"}, "C:\\All\\Desktop\\"}};
  EXPECT_EQ(shellFolderOf(s, "Desktop"), "C:\\Me\\Desktop\\");
  EXPECT_EQ(shellFolderOf(s, "Common Desktop"), "C:\\All\\Desktop\\");
  EXPECT_EQ(shellFolderOf(s, "Favorites"), "");
  s.admin = false;
  EXPECT_EQ(shellFolderOf(s, "Common Desktop"), "C:\\Me\\Desktop\\");
  s.nt = false;
  s.admin = true;
  s.adminAsked = 0;
  EXPECT_EQ(shellFolderOf(s, "Common Desktop"), "C:\\Me\\Desktop\\");
  EXPECT_EQ(s.adminAsked, 0);  // a 9x system has no such rights to ask for
  s.major = 3;
  EXPECT_EQ(shellFolderOf(s, "Desktop"), "");
  const PathVariableContext none;
  EXPECT_EQ(pathVariableValue(PathVariable::ProgramFiles, s, none), "C:\\PF\\");
  EXPECT_EQ(pathVariableValue(PathVariable::Windows, s, none), "C:\\WIN");
  EXPECT_EQ(pathVariableValue(PathVariable::WindowsDrive, s, none), "C:");
  EXPECT_EQ(pathVariableValue(PathVariable::SourcePath, s, none), "E:\\setup");
  EXPECT_EQ(pathVariableValue(PathVariable::SourceDrive, s, none), "E:");
}

}  // namespace
}  // namespace tw
