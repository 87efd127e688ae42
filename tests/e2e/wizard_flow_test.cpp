// The wizard's page flow through the real windows: which pages show for which settings, the
// buttons' captions by Next and by Back, the user page's check, the destination's checks and
// its folder creation.
#include <gtest/gtest.h>

#include "forms/control_ids.h"
#include "util/file_io.h"
#include "wizard_fixture.h"

namespace tw::test {
namespace {

class WizardFlowTest : public WizardFixture {};

// Next and Back pass over the switched-off pages alike. The Destination page shows captions 54 and
// 55 in both directions, Summary 133 and 134, which only the marked language lines make visible.
TEST_F(WizardFlowTest, AllOptionalPagesOffLeadFromWelcomeToDestinationToSummaryAndBack) {
  std::string dest = work / "dest\\Tool";
  run(script({"[General]", "Appname=Tool", "AskForStartmenu=0", "[Files]", "DefaultFolder=" + dest}));
  EXPECT_FALSE(backEnabled());
  EXPECT_EQ(nextCaption(), "&Next 54");
  ASSERT_TRUE(wizard->next("Destination"));
  EXPECT_EQ(wizard->text(IDC_DEST_EDTDEST), dest);
  EXPECT_TRUE(backEnabled());
  EXPECT_EQ(nextCaption(), "&Next 54");
  EXPECT_EQ(cancelCaption(), "&Cancel 55");
  ASSERT_TRUE(wizard->next("Summary"));
  EXPECT_EQ(nextCaption(), "&Next 133");
  EXPECT_EQ(cancelCaption(), "&Cancel 134");
  // Leaving the Destination page already creates the folder, before any installation has run.
  EXPECT_TRUE(folderExists(dest));
  ASSERT_TRUE(wizard->back("Destination"));
  EXPECT_EQ(nextCaption(), "&Next 54");
  EXPECT_EQ(cancelCaption(), "&Cancel 55");
  ASSERT_TRUE(wizard->back("Welcome"));
  EXPECT_FALSE(backEnabled());
}

// The licence page keeps Yes and No whichever way it is reached, while the readme page shows 133
// and 134 after Next but 54 and 55 after Back.
TEST_F(WizardFlowTest, LicenseReadsYesNoByNextAndByBackAndReadmeCaptionsFollowTheDirection) {
  run(script({"[General]", "Appname=Tool", "ShowLicense=1", "ShowReadme=1", "AskForStartmenu=0", "[Files]",
              "DefaultFolder=" + work / "dest"}),
      {{"//LICENSE", "Licence of %APPNAME%\r\nsecond line"}, {"//README", "Readme\r\n"}});
  ASSERT_TRUE(wizard->next("License"));
  EXPECT_EQ(nextCaption(), "Yes");
  EXPECT_EQ(cancelCaption(), "No");
  EXPECT_EQ(wizard->focused(), wizard->control(IDC_LICENSE_MLIC));
  ASSERT_TRUE(wizard->next("Readme"));
  EXPECT_EQ(nextCaption(), "&Next 133");
  EXPECT_EQ(cancelCaption(), "&Cancel 134");
  ASSERT_TRUE(wizard->next("Destination"));
  EXPECT_EQ(nextCaption(), "&Next 54");
  ASSERT_TRUE(wizard->back("Readme"));
  EXPECT_EQ(nextCaption(), "&Next 54");
  EXPECT_EQ(cancelCaption(), "&Cancel 55");
  ASSERT_TRUE(wizard->back("License"));
  EXPECT_EQ(nextCaption(), "Yes");
  EXPECT_EQ(cancelCaption(), "No");
  // No is Cancel: the cancel confirmation, and No there returns to the licence.
  click(wizard->control(IDC_WIZARD_BTNCANCEL));
  HWND close = waitClose();
  ASSERT_TRUE(close);
  answerNo(close);
  EXPECT_EQ(wizard->currentPage(), "License");
  EXPECT_EQ(nextCaption(), "Yes");
  ASSERT_TRUE(wizard->back("Welcome"));
  EXPECT_FALSE(backEnabled());
}

// NameOpt=0 makes the name required, marked by (*) in its label, while the company needs no entry.
// Next therefore follows whether the name field is empty.
TEST_F(WizardFlowTest, ARequiredNameEnablesNextWhenTypedAndDisablesItWhenDeleted) {
  run(script({"[General]", "Appname=Tool", "AskForStartmenu=0", "[Userdata]", "Show=1", "Name=1", "NameOpt=0",
              "Company=1", "[Files]", "DefaultFolder=" + work / "dest"}));
  ASSERT_TRUE(wizard->next("Userinfo"));
  EXPECT_EQ(wizard->text(IDC_USERINFO_LBLN), "Name(*):");
  EXPECT_EQ(wizard->text(IDC_USERINFO_LBLC), "Company:");
  EXPECT_TRUE(isVisible(wizard->control(IDC_USERINFO_EDTN)));
  EXPECT_TRUE(isVisible(wizard->control(IDC_USERINFO_EDTC)));
  EXPECT_FALSE(nextEnabled());
  // type() posts to whatever has the focus, so a wrong focus must stop the test here.
  ASSERT_EQ(wizard->focused(), wizard->control(IDC_USERINFO_EDTN));
  wizard->type("A");
  // The characters are only posted, so the button's state is polled and not read at once.
  EXPECT_TRUE(waitNextEnabled(true));
  wizard->type("\b");
  EXPECT_TRUE(waitNextEnabled(false));
  // Back enables Next again; coming back runs the check anew.
  ASSERT_TRUE(wizard->back("Welcome"));
  EXPECT_TRUE(nextEnabled());
  ASSERT_TRUE(wizard->next("Userinfo"));
  EXPECT_FALSE(nextEnabled());
}

TEST_F(WizardFlowTest, TheDestinationExpandsTheNameTypedOnTheUserPage) {
  run(script({"[General]", "Appname=Tool", "AskForStartmenu=0", "[Userdata]", "Show=1", "Name=1", "[Files]",
              "DefaultFolder=" + work / "%username%\\%AppFolder%"}));
  ASSERT_TRUE(wizard->next("Userinfo"));
  wizard->type("Ann");
  // Next must not be pressed before the setup has handled all three posted characters, or the path
  // could be built from part of the name.
  ASSERT_TRUE(waitFor([&]() -> HWND { return wizard->text(IDC_USERINFO_EDTN) == "Ann" ? wizard->window() : nullptr; },
                      kStartTimeout));
  ASSERT_TRUE(wizard->next("Destination"));
  // Tokens are case-sensitive: %AppFolder% is not one.
  EXPECT_EQ(wizard->text(IDC_DEST_EDTDEST), work / "Ann\\%AppFolder%");
}

// Name=0 hides the field but NameOpt=0 still requires it, so with nowhere to type a name, Next
// stays off whatever the company holds.
TEST_F(WizardFlowTest, AHiddenRequiredNameKeepsNextDisabled) {
  run(script({"[General]", "Appname=Tool", "[Userdata]", "Show=1", "Name=0", "NameOpt=0", "Company=1"}));
  ASSERT_TRUE(wizard->next("Userinfo"));
  EXPECT_FALSE(isVisible(wizard->control(IDC_USERINFO_EDTN)));
  EXPECT_FALSE(isVisible(wizard->control(IDC_USERINFO_LBLN)));
  EXPECT_TRUE(isVisible(wizard->control(IDC_USERINFO_EDTC)));
  EXPECT_FALSE(nextEnabled());
  wizard->type("Acme");
  // Waiting for the company's text gives the check after it a meaning: the setup has taken the
  // input and still keeps Next off.
  ASSERT_TRUE(waitFor([&]() -> HWND { return wizard->text(IDC_USERINFO_EDTC) == "Acme" ? wizard->window() : nullptr; },
                      kStartTimeout));
  EXPECT_FALSE(nextEnabled());
}

// A drive letter the system does not have.
std::string missingDrive() {
  DWORD drives = GetLogicalDrives();
  for (char d = 'Q'; d >= 'D'; --d) {
    // Bit 0 stands for A, so Q is bit 16; if that bit is clear the result is "Q:". A, B and C are
    // not tried.
    if (!(drives & (1u << (d - 'A')))) return std::string(1, d) + ":";
  }
  // Every letter from D to Q is in use; the caller asserts against this empty result.
  return "";
}

TEST_F(WizardFlowTest, ATrailingBackslashIsDroppedAndEveryMissingParentIsCreated) {
  run(script({"[General]", "Appname=Tool", "AskForStartmenu=0", "[Files]", "DefaultFolder=" + work / "unused"}));
  ASSERT_TRUE(wizard->next("Destination"));
  std::string dest = work / "a\\b\\c\\MyApp";
  // Replaces the default before Next, so only the typed path is created and the default folder is
  // not.
  setText(wizard->control(IDC_DEST_EDTDEST), dest + "\\");
  ASSERT_TRUE(wizard->next("Summary"));
  EXPECT_TRUE(folderExists(dest));
  EXPECT_FALSE(folderExists(work / "unused"));
  std::string summary = wizard->text(IDC_SUMMARY_MSUM);
  // Cuts the summary at its first blank line, leaving the destination section alone; the path
  // there has lost its trailing backslash.
  EXPECT_EQ(summary.substr(0, summary.find("\r\n\r\n")), "Destination Path:\r\n " + dest);
  // What Next made stays when the setup is cancelled afterwards.
  click(wizard->control(IDC_WIZARD_BTNCANCEL));
  HWND close = waitClose();
  ASSERT_TRUE(close);
  click(findControl(close, IDC_CLOSE_BTNYES));
  ASSERT_TRUE(process->waitForExit(kStartTimeout));
  EXPECT_EQ(process->exitCode(), 1602u) << "cancelled by the user";
  EXPECT_TRUE(folderExists(dest));
}

TEST_F(WizardFlowTest, BrowseHandsTheFolderToTheDialogAndTakesBackWhatItChose) {
  std::string dest = work / "dest";
  run(script({"[General]", "Appname=Tool", "AskForStartmenu=0", "[Files]", "DefaultFolder=" + dest}));
  ASSERT_TRUE(wizard->next("Destination"));
  // Cancel must come first: the field then still holds the default. After OK it would hold the
  // chosen folder, and a later Cancel would not bring the default back.
  for (bool ok : {false, true}) {
    click(wizard->control(IDC_DEST_BTNDESTFOLDER));
    HWND dialog = waitFor([&] { return findWindowWithControl(process->pid(), IDC_SELDIR_BTNOK); }, kStartTimeout);
    ASSERT_TRUE(dialog);
    EXPECT_FALSE(isEnabled(wizard->window()));
    std::string chosen = work / "chosen\\Tool";
    setText(findControl(dialog, IDC_SELDIR_EDIR), chosen);
    click(findControl(dialog, ok ? IDC_SELDIR_BTNOK : IDC_SELDIR_BTNCANCEL));
    ASSERT_TRUE(wizard->waitActive());
    EXPECT_EQ(wizard->text(IDC_DEST_EDTDEST), ok ? chosen : dest) << ok;
  }
}

TEST_F(WizardFlowTest, AFolderOnAMissingDriveCannotBeCreatedAndThePageStays) {
  std::string drive = missingDrive();
  ASSERT_FALSE(drive.empty());
  run(script({"[General]", "Appname=Tool", "AskForStartmenu=0", "[Files]", "DefaultFolder=" + drive + "\\Apps\\Tool"}));
  ASSERT_TRUE(wizard->next("Destination"));
  // A plain click, since next() would wait for a page that does not come while the message box is
  // open.
  click(wizard->control(IDC_WIZARD_BTNNEXT));
  MessageBoxInfo box = waitForMessageBox(process->pid(), kStartTimeout);
  ASSERT_TRUE(box.window);
  EXPECT_EQ(box.title, "Error");
  EXPECT_EQ(box.text, "The selected folder could not be created. Please select another one or check your typing.");
  EXPECT_TRUE(box.hasIcon);
  EXPECT_EQ(box.buttons, std::vector<int>{IDOK});
  // The wizard takes no second click while the message is open.
  EXPECT_FALSE(isEnabled(wizard->window()));
  answerMessageBox(box, IDOK);
  ASSERT_TRUE(wizard->waitActive());
  EXPECT_EQ(wizard->currentPage(), "Destination");
}

struct ExistingCase {
  const char* name;
  const char* dw01;
  bool asked;
  // Used only when asked is true; the case without a question passes 0.
  int answer;
  const char* after;
};

class ExistingFolderTest : public WizardFixture, public ::testing::WithParamInterface<ExistingCase> {};

TEST_P(ExistingFolderTest, AnExistingFolderAsksUnlessDw01) {
  const ExistingCase& c = GetParam();
  std::string dest = work / "exists";
  // The folder has to exist before Next is pressed, or the setup would just create it and ask
  // nothing.
  createFolder(dest);
  run(script({"[General]", "Appname=Tool", "AskForStartmenu=0", std::string("Dw01=") + c.dw01, "[Files]",
              "DefaultFolder=" + dest + "\\"}));
  ASSERT_TRUE(wizard->next("Destination"));
  click(wizard->control(IDC_WIZARD_BTNNEXT));
  if (c.asked) {
    MessageBoxInfo box = waitForMessageBox(process->pid(), kStartTimeout);
    ASSERT_TRUE(box.window);
    EXPECT_EQ(box.title, "Warning");
    // The first 26 characters are exactly this phrase, so the rest of the message is left open.
    EXPECT_EQ(box.text.substr(0, 26), "The selected folder exists");
    EXPECT_TRUE(box.hasIcon);
    EXPECT_EQ(box.buttons, (std::vector<int>{IDYES, IDNO}));
    answerMessageBox(box, c.answer);
  }
  // With Dw01=1 nobody answers a box, so an unwanted question would hold the wizard on Destination
  // and fail this wait.
  ASSERT_TRUE(wizard->waitPage(c.after));
}

// The case names become part of the test names, so they may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Destination, ExistingFolderTest,
                         ::testing::Values(ExistingCase{"NoKeepsThePage", "0", true, IDNO, "Destination"},
                                           ExistingCase{"YesGoesOn", "0", true, IDYES, "Summary"},
                                           ExistingCase{"Dw01AcceptsIt", "1", false, 0, "Summary"}),
                         [](const auto& param) { return std::string(param.param.name); });

// With the page hidden, the default keeps its trailing backslash and Next creates no folder,
// unlike on the shown page.
TEST_F(WizardFlowTest, AHiddenDestinationIsTheExpandedDefaultAsWrittenAndIsNotCreated) {
  // %temp% is the setup's TMP folder.
  run(script({"[General]", "Appname=Tool", "ShowDestination=0", "AskForStartmenu=0", "[Files]",
              "DefaultFolder=%temp%\\Tool\\"}));
  ASSERT_TRUE(wizard->next("Summary"));
  std::string expected = tmp + "Tool\\";
  // "Destination Path:", the line end and the space make 20 characters, so the comparison stops
  // right after the path.
  EXPECT_EQ(wizard->text(IDC_SUMMARY_MSUM).substr(0, 20 + expected.size()), "Destination Path:\r\n " + expected);
  EXPECT_FALSE(folderExists(tmp + "Tool"));
  // Back passes over the hidden page too.
  ASSERT_TRUE(wizard->back("Welcome"));
}

}  // namespace
}  // namespace tw::test
