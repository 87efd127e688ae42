/*
 * Checks the replacement of %name% tokens in text by values that a provider supplies. A
 * table-backed provider plays the machine and counts its calls, so expanding straight from the
 * provider can be compared with expanding from values captured once. Further tests cover the line
 * ends of an expanded script and the tables that tie a variable to its token and shell folder
 * name.
 */
#include "script/path_variables.h"

#include <gtest/gtest.h>

#include <map>

#include "script/setup_script.h"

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

}  // namespace
}  // namespace tw
