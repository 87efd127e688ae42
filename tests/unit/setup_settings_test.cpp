/*
 * Checks the step from script text to a filled settings record. The tests pass a script through
 * readSettings and compare single fields of the result. Most of the detail lies in values that
 * depend on something else: defaults taken from another key, a default folder that may come from
 * the registry, and a component list whose entries have sections of their own. A table-backed
 * registry supplies the lookups and counts them.
 */
#include "script/setup_settings.h"

#include <gtest/gtest.h>

#include <map>
#include <tuple>

namespace tw {
namespace {

// Registry contents for the "**reg" lookup; the Win32 reader itself is tested under Wine.
class TableRegistry : public RegistryReader {
 public:
  std::map<std::tuple<int32_t, std::string, std::string>, std::string> values;
  // Lets a test show that the registry is left alone when no lookup is needed; mutable because
  // readString is const.
  mutable int reads = 0;
  std::optional<std::string> readString(int32_t root, const std::string& path, const std::string& name) const override {
    ++reads;
    auto it = values.find({root, path, name});
    // An empty optional stands for a missing value, the case in which DF_ERSATZ takes over.
    if (it == values.end()) return std::nullopt;
    return it->second;
  }
};

// The default NoRegistry is a temporary that lives until the end of the calling expression, so the
// settings must not hold on to the reference.
SetupSettings readSettings(const std::string& script, const RegistryReader& registry = NoRegistry()) {
  // The fixed folder C:\Current takes the place of the real current folder, so results do not
  // depend on where the tests run.
  return SetupSettings::read(SetupScript::parse(script), registry, "C:\\Current");
}

TEST(SetupSettingsTest, DefaultsOfAnEmptyScript) {
  SetupSettings s = readSettings("");
  EXPECT_EQ(s.Background.Color1, 8421376u);
  EXPECT_EQ(s.Background.lblShadowColor, 0x80000005u);
  EXPECT_TRUE(s.Background.ShowCaption);
  EXPECT_FALSE(s.Background.Show);
  EXPECT_EQ(s.Background.lblFont, "Arial");
  EXPECT_EQ(s.Background.lblFontSize, 16);
  EXPECT_EQ(s.Background.lbl2FontSize, 10);
  EXPECT_EQ(s.Dialogs.LblReaSize, 8);
  EXPECT_TRUE(s.General.ShowDestination);
  EXPECT_TRUE(s.General.AskForStartmenu);
  EXPECT_TRUE(s.Finish.Show);
  EXPECT_FALSE(s.Userdata.Show);
  EXPECT_TRUE(s.Userdata.NameOpt);
  EXPECT_TRUE(s.Userdata.CompanyOpt);
  // DF_ERSATZ receives the current folder even in an empty script, but DefaultFolder stays empty,
  // because the replacement is used only when **reg was asked for.
  EXPECT_EQ(s.Files.DF_ERSATZ, "C:\\Current");
  EXPECT_EQ(s.Files.DefaultFolder, "");
  EXPECT_TRUE(s.components.items.empty());
}

TEST(SetupSettingsTest, ValuesAndDecodings) {
  SetupSettings s = readSettings(
      "[Background]\r\nCaption=Acme Setup\r\nColor1=0x0000FF\r\nColor2=255\r\nColor3=2147483653\r\nShow=1\r\n"
      "ShowCaption=0\r\nlblFontStyle=1\r\nlbl2FontStyle=0011\r\nlblCrFontStyle=X1\r\nLblCrPos=2\r\n"
      "lblFontSize=big\r\n"
      "[Dialogs]\r\nLblReaStyle=0011\r\nLblLicStyle=11\r\n"
      "[Setuptypes]\r\nTypicial=Typical\r\nMinimal=Small\r\n"
      "[Finish]\r\nReadmeFile=%APPFOLDER%\\ReadMe.TXT\r\nProgramFile=%appfolder%\\App.EXE -X\r\nShowMsgT=Bye\r\n");
  EXPECT_EQ(s.Background.Caption, "Acme Setup");
  EXPECT_EQ(s.Background.Color1, 0x0000FFu);  // both spellings are pure red
  EXPECT_EQ(s.Background.Color2, 0x0000FFu);
  EXPECT_EQ(s.Background.Color3, 0x80000005u);
  EXPECT_TRUE(s.Background.Show);
  EXPECT_FALSE(s.Background.ShowCaption);
  EXPECT_TRUE(s.Background.lblFontStyle == (FontStyle{true, false, false, false}));
  EXPECT_TRUE(s.Background.lbl2FontStyle == (FontStyle{false, false, true, true}));
  EXPECT_TRUE(s.Background.lblCrFontStyle == (FontStyle{false, true, false, false}));
  EXPECT_EQ(s.Background.LblCrPos, 2);
  EXPECT_EQ(s.Background.lblFontSize, 16);  // malformed: the key's default
  EXPECT_TRUE(s.Dialogs.LblReaStyle == FontStyle{});  // two positions only
  EXPECT_TRUE(s.Dialogs.LblLicStyle == (FontStyle{true, true, false, false}));
  EXPECT_EQ(s.Setuptypes.Typicial, "Typical");
  EXPECT_EQ(s.Setuptypes.Minimal, "Small");
  // ReadmeFile and ProgramFile come back in lower case as a whole, so the argument -X changes to
  // -x along with the path.
  EXPECT_EQ(s.Finish.ReadmeFile, "%appfolder%\\readme.txt");
  EXPECT_EQ(s.Finish.ProgramFile, "%appfolder%\\app.exe -x");
  EXPECT_EQ(s.Finish.ShowMsgT, "");  // ShowMsg is off
  // The same text comes through once ShowMsg=1 stands beside it, so the empty result above is due
  // to the switch.
  EXPECT_EQ(readSettings("[Finish]\r\nShowMsg=1\r\nShowMsgT=Bye\r\n").Finish.ShowMsgT, "Bye");
}

TEST(SetupSettingsTest, BlanksAroundEqualsDefineNothing) {
  // This line defines a key whose name ends in a blank, so the setting Show keeps its default,
  // which is off.
  EXPECT_FALSE(readSettings("[Background]\r\nShow = 1\r\n").Background.Show);
  EXPECT_TRUE(readSettings("[Background]\r\nShow=1\r\n").Background.Show);
}

struct DefaultsCase {
  const char* name;
  const char* script;
  const char* startMenu;
  const char* uninstall;
};

TEST(SetupSettingsTest, DefaultsThatNameAnotherSetting) {
  // A default applies only when the key is absent. StartMenuDefName= with nothing after it is
  // present and stays empty, while UninstallString in the same script still follows Appname and
  // becomes Tool.
  const DefaultsCase cases[] = {
      {"both follow Appname", "[General]\r\nAppname=Tool\r\n", "Tool", "Tool"},
      {"present but empty stays empty", "[General]\r\nAppname=Tool\r\nStartMenuDefName=\r\n", "", "Tool"},
      {"own values", "[General]\r\nUninstallString=Tool 1.0\r\nAppname=Tool\r\nStartMenuDefName=Acme\\Tool\r\n",
       "Acme\\Tool", "Tool 1.0"},
      {"no Appname", "[General]\r\n", "", ""},
  };
  for (const auto& c : cases) {
    SetupSettings s = readSettings(c.script);
    EXPECT_EQ(s.General.StartMenuDefName, c.startMenu) << c.name;
    EXPECT_EQ(s.General.UninstallString, c.uninstall) << c.name;
    // The wizard's start-menu group starts as the default.
    EXPECT_EQ(s.Wizard.StartMenuGroup, c.startMenu) << c.name;
  }
}

TEST(SetupSettingsTest, VersionAndPublisherOfTheInstalledProgramsEntry) {
  SetupSettings none = readSettings("[General]\r\nAppname=Tool\r\n");
  EXPECT_EQ(none.General.AppVersion, "");
  EXPECT_EQ(none.General.Publisher, "");
  // Section and key names are found in any letter case, but the values keep theirs.
  SetupSettings both = readSettings("[general]\r\nappversion=1.2.3\r\nPUBLISHER=Acme Ltd.\r\n");
  EXPECT_EQ(both.General.AppVersion, "1.2.3");
  EXPECT_EQ(both.General.Publisher, "Acme Ltd.");
}

struct FolderCase {
  const char* name;
  const char* files;  // body of [Files]
  const char* defaultFolder;
  const char* shortName;
  // Expected number of registry lookups for the row: 1 when **reg comes with a DF_ROOT, otherwise
  // 0.
  int registryReads;
};

TEST(SetupSettingsTest, DefaultFolderAndShortFolderName) {
  TableRegistry registry;
  // %USER% looks like a token but has to come back untouched. The final backslash also stays in
  // the folder, yet is left out of the short name.
  registry.values[{kRootLocalMachine, "Software\\Acme", "InstallDir"}] = "D:\\Acme\\%USER%\\";
  // An empty name addresses the default value of the key, which is what a script gets when it
  // leaves out DF_VALUE.
  registry.values[{kRootCurrentUser, "Software\\Acme", ""}] = "E:\\Default";
  // Without a ShortFolderName of its own, the script gets the last part of the resolved folder:
  // C:\Acme\Tool gives Tool, with or without a final backslash, and C: gives an empty name. For
  // **reg the order is the registry value, then DF_ERSATZ, then the current folder.
  const FolderCase cases[] = {
      {"plain", "DefaultFolder=%programfiles%\\Acme\\Tool\\", "%programfiles%\\Acme\\Tool\\", "Tool", 0},
      {"no trailing backslash", "DefaultFolder=C:\\Acme\\Tool", "C:\\Acme\\Tool", "Tool", 0},
      {"drive only", "DefaultFolder=C:", "C:", "", 0},
      {"own short name", "DefaultFolder=C:\\Acme\\Tool\r\nShortFolderName=Mine", "C:\\Acme\\Tool", "Mine", 0},
      {"registry value as stored", "DefaultFolder=**reg\r\nDF_ROOT=-2147483646\r\nDF_PATH=Software\\Acme\r\nDF_VALUE=InstallDir",
       "D:\\Acme\\%USER%\\", "%USER%", 1},
      {"default value of the key, any case of **reg", "DefaultFolder=**REG\r\nDF_ROOT=-2147483647\r\nDF_PATH=Software\\Acme",
       "E:\\Default", "Default", 1},
      {"value missing: DF_ERSATZ", "DefaultFolder=**reg\r\nDF_ROOT=-2147483646\r\nDF_PATH=Software\\Acme\r\nDF_VALUE=Nope\r\nDF_ERSATZ=C:\\Fallback\\App",
       "C:\\Fallback\\App", "App", 1},
      {"DF_ROOT absent: DF_ERSATZ, nothing read", "DefaultFolder=**REG\r\nDF_PATH=Software\\Acme\r\nDF_ERSATZ=C:\\Fb", "C:\\Fb", "Fb", 0},
      {"DF_ROOT and DF_ERSATZ absent: the current folder", "DefaultFolder=**reg", "C:\\Current", "Current", 0},
      {"**reg is only the whole value", "DefaultFolder=**reg\\x", "**reg\\x", "x", 0},
  };
  for (const auto& c : cases) {
    // All rows share one registry, so the counter has to start again at 0 for each.
    registry.reads = 0;
    SetupSettings s = readSettings(std::string("[Files]\r\n") + c.files + "\r\n", registry);
    EXPECT_EQ(s.Files.DefaultFolder, c.defaultFolder) << c.name;
    EXPECT_EQ(s.Files.ShortFolderName, c.shortName) << c.name;
    // The wizard's destination starts as the resolved default.
    EXPECT_EQ(s.Wizard.DestinationFolder, c.defaultFolder) << c.name;
    EXPECT_EQ(registry.reads, c.registryReads) << c.name;
  }
}

TEST(SetupSettingsTest, ComponentList) {
  // Components sets the length of the list, and C1 to C6 name the section of each entry. C5 names
  // a section that does not exist and C6 is not given at all, yet both keep their place, so index
  // i always belongs to the key numbered i + 1.
  SetupSettings s = readSettings(
      "[Files]\r\nComponents=6\r\nC1=Program\r\nC2=Docs\r\nC3=Extras\r\nC4=Core\r\nC5=Missing\r\n"
      "[Program]\r\nDesc=The program\r\nSize=300000\r\nGroups=111\r\n"
      "[Docs]\r\nSize=big\r\nGroups=10\r\n"
      "[Extras]\r\nRequired=yes\r\n"
      "[Core]\r\nRequired=1\r\nGroups=000\r\n");
  ASSERT_EQ(s.components.items.size(), 6u);
  // Groups=111 starts checked and Groups=10 does not; without Groups an entry starts checked, as
  // Extras and Missing do. Required=1 wins over Groups=000 for Core, while Required=yes is no
  // number and does not make Extras required.
  const ComponentState expected[] = {ComponentState::Checked, ComponentState::Unchecked, ComponentState::Checked,
                                     ComponentState::Required, ComponentState::Checked, ComponentState::Checked};
  const char* names[] = {"Program", "Docs", "Extras", "Core", "Missing", ""};
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(s.components.items[i].state, expected[i]) << i;
    EXPECT_EQ(s.components.items[i].name, names[i]) << i;
  }
  // The Cps lists run parallel to items and keep the text as written, so big and yes survive here.
  // An absent size or required flag becomes 0, an absent description an empty string.
  EXPECT_EQ(s.components.CpsDescs, (std::vector<std::string>{"The program", "", "", "", "", ""}));
  EXPECT_EQ(s.components.CpsSizes, (std::vector<std::string>{"300000", "big", "0", "0", "0", "0"}));
  EXPECT_EQ(s.components.CpsRequired, (std::vector<std::string>{"0", "0", "yes", "1", "0", "0"}));
  EXPECT_EQ(s.Files.Components, 6);

  // A negative or unreadable count gives an empty list, even though C1 is present.
  EXPECT_TRUE(readSettings("[Files]\r\nComponents=-3\r\nC1=A\r\n").components.items.empty());
  EXPECT_TRUE(readSettings("[Files]\r\nComponents=x\r\nC1=A\r\n").components.items.empty());
  // A huge count is cut where no component could have lines of its own.
  EXPECT_EQ(readSettings("[Files]\r\nComponents=2000000000\r\n").components.items.size(),
            static_cast<size_t>(kMaxUnbackedComponents));
}

}  // namespace
}  // namespace tw
