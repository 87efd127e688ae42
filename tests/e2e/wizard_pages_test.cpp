// The wizard's start-menu page, its summary, the start of the installation and the Complete
// page, through the real windows.
#include <gtest/gtest.h>

#include <vector>

#include "forms/control_ids.h"
#include "util/file_io.h"
#include "win/registry_override.h"
#include "wizard_fixture.h"

namespace tw::test {
namespace {

// The registry key, under the current user, in which Windows keeps the paths of shell folders such
// as Programs.
constexpr char kShellFolders[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

// Adds reading a combo box across processes and a Programs folder of the test's own, so the
// start-menu page does not depend on the user's real groups.
class WizardPagesTest : public WizardFixture {
 protected:
  std::vector<std::string> comboItems(HWND combo) const {
    std::vector<std::string> items;
    DWORD_PTR count = 0;
    SendMessageTimeoutA(combo, CB_GETCOUNT, 0, 0, SMTO_NORMAL, 5000, &count);
    for (DWORD_PTR i = 0; i < count; ++i) {
      // Across processes the system hands the item over in its wide form.
      wchar_t buf[MAX_PATH + 1] = {};
      DWORD_PTR got = 0;
      SendMessageTimeoutW(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(buf), SMTO_NORMAL, 5000, &got);
      // Double-byte code pages need up to two bytes for each of the 261 wide characters: 2 * 260 +
      // 2 = 522.
      char narrow[2 * MAX_PATH + 2] = {};
      WideCharToMultiByte(CP_ACP, 0, buf, -1, narrow, sizeof narrow, nullptr, nullptr);
      items.emplace_back(narrow);
    }
    return items;
  }
  // The user's program folder of the shell, pointed at a folder of this test.
  std::string programsFolder() {
    std::string folder = work / "Programs";
    createFolder(folder);
    // Call this before run(), so that the value is in place when the setup looks it up. The
    // override is a member because it has to outlast this function.
    programs = std::make_unique<RegistryOverride>(HKEY_CURRENT_USER, kShellFolders, "Programs");
    // EXPECT and not ASSERT, which cannot be used in a function that returns a value.
    EXPECT_TRUE(programs->setString(folder));
    return folder;
  }
  // Lives until the fixture is destroyed, which is after TearDown() has killed the process.
  std::unique_ptr<RegistryOverride> programs;
};

TEST_F(WizardPagesTest, TheGroupsAreTheVisibleFoldersOfTheProgramsFolderInFileSystemOrder) {
  std::string folder = programsFolder();
  for (const char* name : {"Zeta", "Alpha", "Mid Group", "Hidden", "System"}) createFolder(folder + "\\" + name);
  SetFileAttributesA((folder + "\\Hidden").c_str(), FILE_ATTRIBUTE_HIDDEN);
  SetFileAttributesA((folder + "\\System").c_str(), FILE_ATTRIBUTE_SYSTEM);
  // If the attribute had not stuck, the folder would be an ordinary one and belong in the list.
  ASSERT_TRUE(GetFileAttributesA((folder + "\\System").c_str()) & FILE_ATTRIBUTE_SYSTEM);
  writeFile(folder + "\\a shortcut.lnk", "");
  // The order the file system lists them in.
  std::vector<std::string> expected;
  WIN32_FIND_DATAA found;
  HANDLE find = FindFirstFileA((folder + "\\*").c_str(), &found);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  do {
    std::string name = found.cFileName;
    // Picks the three plain folders by name, which also leaves out ".", "..", the shortcut and the
    // two marked folders.
    if (name == "Alpha" || name == "Zeta" || name == "Mid Group") expected.push_back(name);
  } while (FindNextFileA(find, &found));
  FindClose(find);

  run(script({"[General]", "Appname=Tool", "StartMenuDefName=Acme\\Tool", "[Files]", "DefaultFolder=" + work / "dest"}));
  ASSERT_TRUE(wizard->next("Destination"));
  ASSERT_TRUE(wizard->next("Startmenu"));
  HWND combo = wizard->control(IDC_SM_CMBSMG);
  EXPECT_EQ(comboItems(combo), expected);
  // The script's default group is shown as text although no such folder is in the list.
  EXPECT_EQ(windowText(combo), "Acme\\Tool");
}

TEST_F(WizardPagesTest, AnEmptyProgramsFolderGivesAnEmptyListAndTheDefaultGroup) {
  programsFolder();
  run(script({"[General]", "Appname=Tool", "[Files]", "DefaultFolder=" + work / "dest"}));
  ASSERT_TRUE(wizard->next("Destination"));
  ASSERT_TRUE(wizard->next("Startmenu"));
  HWND combo = wizard->control(IDC_SM_CMBSMG);
  EXPECT_TRUE(comboItems(combo).empty());
  // Without StartMenuDefName the group falls back to the application's name.
  EXPECT_EQ(windowText(combo), "Tool");
}

TEST_F(WizardPagesTest, NoIconsDisablesTheGroupAndDropsItFromTheSummary) {
  programsFolder();
  run(script({"[General]", "Appname=Tool", "[Files]", "DefaultFolder=" + work / "dest"}));
  ASSERT_TRUE(wizard->next("Destination"));
  ASSERT_TRUE(wizard->next("Startmenu"));
  HWND check = wizard->control(IDC_SM_CHKNO);
  click(check);
  // The condition waited for is that the combo is off; check is returned merely as a non-null
  // value.
  ASSERT_TRUE(waitFor([&]() -> HWND { return isEnabled(wizard->control(IDC_SM_CMBSMG)) ? nullptr : check; }, kStartTimeout));
  EXPECT_FALSE(isEnabled(wizard->control(IDC_SM_LBLSMG)));
  ASSERT_TRUE(wizard->next("Summary"));
  // The whole section with its heading goes, not just the group's name; / binds before +, so the
  // path is built first.
  EXPECT_EQ(wizard->text(IDC_SUMMARY_MSUM), "Destination Path:\r\n " + work / "dest" + "\r\n\r\nComponents:");
  ASSERT_TRUE(wizard->back("Startmenu"));
  // The box is still ticked after Back, so this second click clears it and enables the combo
  // again.
  click(check);
  ASSERT_TRUE(waitFor([&]() -> HWND { return isEnabled(wizard->control(IDC_SM_CMBSMG)) ? check : nullptr; }, kStartTimeout));
  EXPECT_TRUE(isEnabled(wizard->control(IDC_SM_LBLSMG)));
}

// The two user fields are typed into the wizard, and an empty one leaves its line out of the
// summary.
struct SummaryCase {
  const char* name;
  const char* askForStartmenu;
  const char* userName;
  const char* company;
  const char* expected;  // after "Destination Path:\r\n <dest>\r\n"
};

class SummaryTest : public WizardPagesTest, public ::testing::WithParamInterface<SummaryCase> {};

TEST_P(SummaryTest, TheSummaryListsTheChoicesInItsOrder) {
  const SummaryCase& c = GetParam();
  programsFolder();
  std::string dest = work / "dest";
  // Dw01: the folder the first Next made is taken again without the question.
  run(script({"[General]", "Appname=Tool", "Dw01=1", std::string("AskForStartmenu=") + c.askForStartmenu,
              "StartMenuDefName=Acme", "[Userdata]", "Show=1", "Name=1", "Company=1", "[Files]",
              "DefaultFolder=" + dest}));
  ASSERT_TRUE(wizard->next("Userinfo"));
  setText(wizard->control(IDC_USERINFO_EDTN), c.userName);
  setText(wizard->control(IDC_USERINFO_EDTC), c.company);
  ASSERT_TRUE(wizard->next("Destination"));
  // Only with AskForStartmenu=1 does the page come up; the typed group then replaces the script's
  // "Acme".
  if (std::string(c.askForStartmenu) == "1") {
    ASSERT_TRUE(wizard->next("Startmenu"));
    setText(wizard->control(IDC_SM_CMBSMG), "Acme\\Tool");
  }
  ASSERT_TRUE(wizard->next("Summary"));
  EXPECT_EQ(wizard->text(IDC_SUMMARY_MSUM), "Destination Path:\r\n " + dest + "\r\n" + c.expected);
  // Back and forth builds it anew from the fields as they were left.
  ASSERT_TRUE(wizard->back(std::string(c.askForStartmenu) == "1" ? "Startmenu" : "Destination"));
  ASSERT_TRUE(wizard->next("Summary"));
  EXPECT_EQ(wizard->text(IDC_SUMMARY_MSUM), "Destination Path:\r\n " + dest + "\r\n" + c.expected);
}

// Each section starts with a blank line. The user heading stays while one field is filled, as with
// the company alone, and goes when both are empty; Components closes the text in all four cases.
INSTANTIATE_TEST_SUITE_P(
    Summary, SummaryTest,
    ::testing::Values(
        SummaryCase{"Everything", "1", "Ann", "Acme Ltd",
                    "\r\nStart Menu group:\r\n Acme\\Tool\r\n\r\nUser information:\r\n Name: Ann\r\n Company: Acme Ltd\r\n"
                    "\r\nComponents:"},
        SummaryCase{"NoUserInformation", "1", "", "", "\r\nStart Menu group:\r\n Acme\\Tool\r\n\r\nComponents:"},
        SummaryCase{"CompanyOnlyWithoutStartMenu", "0", "", "Acme", "\r\nUser information:\r\n Company: Acme\r\n\r\nComponents:"},
        SummaryCase{"NothingButTheDestination", "0", "", "", "\r\nComponents:"}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(WizardPagesTest, NextOnTheSummaryRunsTheInstallationAndLeadsToCompleteWhereFinishEnds) {
  run(script({"[General]", "Appname=Tool", "AskForStartmenu=0", "[Files]", "DefaultFolder=" + work / "dest"}));
  ASSERT_TRUE(wizard->next("Destination"));
  ASSERT_TRUE(wizard->next("Summary"));
  // The installation runs within this call, so it has to finish inside waitPage()'s default 20
  // seconds.
  ASSERT_TRUE(wizard->next("Complete"));
  EXPECT_EQ(nextCaption(), "&Finish 139");
  EXPECT_FALSE(backEnabled());
  EXPECT_FALSE(isEnabled(wizard->control(IDC_WIZARD_BTNCANCEL)));
  EXPECT_TRUE(isVisible(wizard->window()));
  // Clicked directly, because Finish leads to no further page; the end of the process is what is
  // waited for.
  click(wizard->control(IDC_WIZARD_BTNNEXT));
  ASSERT_TRUE(process->waitForExit(kStartTimeout));
  EXPECT_TRUE(tmpEntriesStartingWith("_mtwtmp.").empty());
}

TEST_F(WizardPagesTest, WithoutTheCompletePageTheSetupEndsAfterTheInstallation) {
  run(script({"[General]", "Appname=Tool", "AskForStartmenu=0", "[Finish]", "Show=0", "[Files]",
              "DefaultFolder=" + work / "dest"}));
  ASSERT_TRUE(wizard->next("Destination"));
  ASSERT_TRUE(wizard->next("Summary"));
  click(wizard->control(IDC_WIZARD_BTNNEXT));
  ASSERT_TRUE(process->waitForExit(kStartTimeout));
  EXPECT_TRUE(tmpEntriesStartingWith("_mtwtmp.").empty());
}

struct PlacementCase {
  const char* name;
  const char* show;
  const char* showBill;
  bool corner;  // bottom-right of the background, 40 pixels in; else centred on the screen
};

class ProgressPlacementTest : public WizardPagesTest, public ::testing::WithParamInterface<PlacementCase> {};

// The corner needs both the background and the billboard; with either one missing the window is
// centred on the screen.
TEST_P(ProgressPlacementTest, TheProgressWindowSitsInTheBackgroundsCornerOnlyWithABillboard) {
  const PlacementCase& c = GetParam();
  run(script({"[General]", "Appname=Tool", "AskForStartmenu=0", "[Background]", std::string("Show=") + c.show,
              std::string("ShowBill=") + c.showBill, "Bill=bill.gif", "lbl=Title", "[Files]",
              "DefaultFolder=" + work / "dest"}),
      {{"//BILLBOARD", makeGif(64, 48)}});
  HWND main = waitMain(*process);
  ASSERT_TRUE(main);
  ASSERT_TRUE(wizard->next("Destination"));
  ASSERT_TRUE(wizard->next("Summary"));
  ASSERT_TRUE(wizard->next("Complete"));
  HWND progress = nullptr;
  for (HWND w : topLevelWindows(process->pid(), false)) {
    // Recognised by its progress bar; it still exists once Complete shows, so its place can be
    // measured then.
    if (findControl(w, IDC_PROGRESS_PRG)) progress = w;
  }
  ASSERT_TRUE(progress);
  RECT p = windowRect(progress), m = windowRect(main);
  int pw = p.right - p.left, ph = p.bottom - p.top;
  if (c.corner) {
    // With a background ending at 1920 and a window 400 wide, left is 1920 - 400 - 40 = 1480.
    EXPECT_EQ(p.left, m.right - pw - 40);
    EXPECT_EQ(p.top, m.bottom - ph - 40);
  } else {
    // On a screen 1920 wide, a window of 400 starts at (1920 - 400) / 2 = 760.
    EXPECT_EQ(p.left, (GetSystemMetrics(SM_CXSCREEN) - pw) / 2);
    EXPECT_EQ(p.top, (GetSystemMetrics(SM_CYSCREEN) - ph) / 2);
  }
  // The billboard went into the picture at the background's top-left corner.
  RECT g = rectInParent(findControl(main, IDC_MAIN_IMGGIF));
  // Depends on ShowBill alone: the picture takes the GIF's 64 by 48 even when the background is
  // switched off.
  if (std::string(c.showBill) == "1") {
    EXPECT_EQ(g.left, 0);
    EXPECT_EQ(g.top, 0);
    EXPECT_EQ(g.right - g.left, 64);
    EXPECT_EQ(g.bottom - g.top, 48);
  } else {
    // A width of zero means the picture takes up no room.
    EXPECT_EQ(g.right - g.left, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Progress, ProgressPlacementTest,
                         ::testing::Values(PlacementCase{"BackgroundAndBillboard", "1", "1", true},
                                           PlacementCase{"BillboardWithoutBackground", "0", "1", false},
                                           PlacementCase{"BackgroundWithoutBillboard", "1", "0", false}),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace tw::test
