// The Complete page and Finish through the real windows: the offered and the pre-chosen
// choices, the closing message, the program launched through the shell in its folder (with
// its parameters by the second attempt), the readme opened through its file association, the
// failure message, and the restart, which a test build of the runtime records instead of
// making.
#include <gtest/gtest.h>

#include "forms/control_ids.h"
#include "setup_fixture.h"
#include "util/file_io.h"
#include "util/registry_win32.h"
#include "util/text.h"
#include "wizard_driver.h"

namespace tw::test {
namespace {

constexpr char kUninstallList[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
constexpr char kReadmeExtension[] = ".twfinishreadme";
constexpr char kReadmeClass[] = "TidewrightTest.FinishReadme";

// Polls until done() holds or the time is up.
bool waitUntil(const std::function<bool()>& done, DWORD milliseconds = kStartTimeout) {
  return waitFor([&]() -> HWND { return done() ? GetDesktopWindow() : nullptr; }, milliseconds) != nullptr;
}

class FinishTest : public SetupFixture {
 protected:
  void SetUp() override {
    SetupFixture::SetUp();
    appname = std::string("TwFinish") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    dest = work / "Program Files\\Finish App";
    ASSERT_TRUE(createFolderChain(dest));
    program = dest + "\\app.exe";
    ASSERT_TRUE(CopyFileA(hostPath(TW_FINISH_MARKER).c_str(), program.c_str(), FALSE));
    // Documents of this kind open with the opener, as the shell's association says.
    opener = work / "readme_opener.exe";
    ASSERT_TRUE(CopyFileA(hostPath(TW_FINISH_MARKER).c_str(), opener.c_str(), FALSE));
    setClass(kReadmeExtension, "", kReadmeClass);
    setClass(std::string(kReadmeClass) + "\\shell\\open\\command", "", "\"" + opener + "\" \"%1\"");
    readme = dest + "\\notes" + kReadmeExtension;
    writeFile(readme, "read me");
  }
  void TearDown() override {
    wizard.reset();
    if (process) process->kill();
    RegDeleteTreeA(HKEY_CLASSES_ROOT, kReadmeExtension);
    RegDeleteTreeA(HKEY_CLASSES_ROOT, kReadmeClass);
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, (kUninstallList + appname).c_str());
  }
  static void setClass(const std::string& key, const std::string& name, const std::string& value) {
    HKEY k = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr), 0);
    RegSetValueExA(k, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>(value.size() + 1));
    RegCloseKey(k);
  }

  // A package whose wizard goes from Welcome to Summary; finish holds the [Finish] keys.
  void run(const std::vector<std::string>& finish, const std::string& stub = "") {
    std::vector<std::string> lines = {"[General]", "Appname=" + appname, "ShowDestination=0", "AskForStartmenu=0",
                                      "[Files]", "DefaultFolder=" + dest, "[Finish]"};
    lines.insert(lines.end(), finish.begin(), finish.end());
    PackageSpec spec;
    spec.script = script(lines);
    spec.entries["unmtw32.ex_"] = "MZ uninstaller";
    spec.stub = stub;
    process = start(buildAppendedPackage(pkg, spec));
    HWND w = waitWizard(*process);
    ASSERT_TRUE(w);
    wizard = std::make_unique<WizardDriver>(w);
    ASSERT_TRUE(wizard->waitPage("Welcome"));
    ASSERT_TRUE(wizard->next("Summary"));
  }
  // Next on Summary runs the installation and leads to the Complete page.
  void install() { ASSERT_TRUE(wizard->next("Complete")); }
  bool visibleOnPage(int id) const { return isVisible(wizard->control(id)); }
  // A panel and every control on it, shown or hidden together.
  bool panelShown(int panel, std::initializer_list<int> members, bool shown) const {
    bool all = visibleOnPage(panel) == shown;
    for (int id : members) all = all && visibleOnPage(id) == shown;
    return all;
  }
  bool programPanel(bool shown) const { return panelShown(IDC_COMPLETE_PANPROGRAM, {IDC_COMPLETE_CHPROGRAM}, shown); }
  bool readmePanel(bool shown) const { return panelShown(IDC_COMPLETE_PANREADME, {IDC_COMPLETE_CHREADME}, shown); }
  bool restartPanel(bool shown) const {
    return panelShown(IDC_COMPLETE_PANRESTART,
                      {IDC_COMPLETE_LABEL49, IDC_COMPLETE_RBRESTART, IDC_COMPLETE_RBNORESTART, IDC_COMPLETE_LABEL50},
                      shown);
  }
  bool checkedBox(int id) const { return SendMessageA(wizard->control(id), BM_GETCHECK, 0, 0) == BST_CHECKED; }
  void check(int id) const {
    click(wizard->control(id));
    ASSERT_TRUE(waitUntil([&] { return checkedBox(id); }));
  }
  void finish() const { click(wizard->control(IDC_WIZARD_BTNNEXT)); }
  // The wizard as it shows once every control has painted.
  void saveShot(const std::string& name) const {
    RedrawWindow(wizard->window(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    ASSERT_TRUE(wizard->settle());
    save(screenshot(wizard->window()), name);
  }
  // What a launched marker program recorded: its folder and its arguments.
  static std::string ran(const std::string& exe, DWORD milliseconds = kStartTimeout) {
    const std::string marker = exe + ".ran";
    if (!waitUntil([&] { return fileExists(marker); }, milliseconds)) return "";
    return readWholeFile(marker);
  }

  std::string appname, dest, program, opener, readme;
  std::unique_ptr<SetupProcess> process;
  std::unique_ptr<WizardDriver> wizard;
};

TEST_F(FinishTest, OfferedChoicesLaunchTheProgramOpenTheReadmeAndShowTheClosingMessage) {
  run({"ProgramFile=%appfolder%\\app.exe", "ReadmeFile=%appfolder%\\notes.twfinishreadme", "ShowMsg=1",
       "ShowMsgT=Thank you for installing."});
  install();
  EXPECT_TRUE(programPanel(true));
  EXPECT_TRUE(readmePanel(true));
  EXPECT_TRUE(restartPanel(false));
  EXPECT_FALSE(checkedBox(IDC_COMPLETE_CHPROGRAM));
  EXPECT_FALSE(checkedBox(IDC_COMPLETE_CHREADME));
  EXPECT_EQ(wizard->text(IDC_COMPLETE_CHPROGRAM), "Launch Program File");
  EXPECT_EQ(wizard->text(IDC_COMPLETE_CHREADME), "Open Readme File");
  EXPECT_EQ(wizard->text(IDC_WIZARD_BTNNEXT), "&Finish");
  EXPECT_FALSE(isEnabled(wizard->control(IDC_WIZARD_BTNBACK)));
  EXPECT_FALSE(isEnabled(wizard->control(IDC_WIZARD_BTNCANCEL)));
  check(IDC_COMPLETE_CHPROGRAM);
  check(IDC_COMPLETE_CHREADME);
  saveShot("finish-complete-page.png");
  finish();

  MessageBoxInfo box = waitForMessageBox(process->pid(), kStartTimeout);
  ASSERT_TRUE(box.window);
  EXPECT_EQ(box.title, "Setup");
  EXPECT_EQ(box.text, "Thank you for installing.");
  EXPECT_TRUE(box.hasIcon);
  EXPECT_EQ(box.buttons, std::vector<int>{IDOK});
  // Nothing is launched before the message is answered; the wizard and the background are gone.
  EXPECT_FALSE(fileExists(program + ".ran"));
  EXPECT_FALSE(isVisible(wizard->window()));
  EXPECT_FALSE(isVisible(waitMain(*process)));
  answerMessageBox(box, IDOK);

  // A folder with a space in its name: the whole entry opens as a file at the first attempt.
  EXPECT_TRUE(equalsIgnoreCase(ran(program), "cwd=" + dest + "\r\n")) << ran(program);
  const std::string opened = ran(opener);
  EXPECT_TRUE(equalsIgnoreCase(opened.substr(opened.find("arg=")), "arg=" + readme + "\r\n")) << opened;
  EXPECT_TRUE(process->waitForExit(kStartTimeout));
  EXPECT_TRUE(tmpEntriesStartingWith("_mtwtmp.").empty());
}

TEST_F(FinishTest, AHiddenProgramWithParametersIsLaunchedByTheSecondAttemptWithoutAsking) {
  run({"ProgramFile=%appfolder%\\app.exe -setup", "ProgramFileHide=1", "ReadmeFile=%appfolder%\\notes.twfinishreadme"});
  install();
  EXPECT_TRUE(programPanel(false));
  EXPECT_TRUE(checkedBox(IDC_COMPLETE_CHPROGRAM));
  EXPECT_TRUE(readmePanel(true));
  finish();  // the readme left unchecked
  EXPECT_TRUE(equalsIgnoreCase(ran(program), "cwd=" + dest + "\r\narg=-setup\r\n")) << ran(program);
  ASSERT_TRUE(process->waitForExit(kStartTimeout));
  EXPECT_FALSE(fileExists(opener + ".ran"));
}

TEST_F(FinishTest, AProgramThatCannotBeOpenedIsReportedAndTheSetupStillEnds) {
  run({"ProgramFile=%appfolder%\\missing.exe", "ProgramFileHide=1", "ShowMsg=1", "ShowMsgT="});
  install();
  finish();
  // No closing message for an empty text: the first box is the failure.
  MessageBoxInfo box = waitForMessageBox(process->pid(), kStartTimeout);
  ASSERT_TRUE(box.window);
  EXPECT_EQ(box.title, "");
  EXPECT_EQ(box.text, "Could not open application file. Installation package error.");
  EXPECT_FALSE(box.hasIcon);
  EXPECT_EQ(box.buttons, std::vector<int>{IDOK});
  answerMessageBox(box, IDOK);
  EXPECT_TRUE(process->waitForExit(kStartTimeout));
}

TEST_F(FinishTest, WithoutTheCompletePageNoFinishActionRuns) {
  run({"Show=0", "ProgramFile=%appfolder%\\app.exe", "ProgramFileHide=1"});
  click(wizard->control(IDC_WIZARD_BTNNEXT));
  ASSERT_TRUE(process->waitForExit(kStartTimeout));
  EXPECT_FALSE(fileExists(program + ".ran"));
  // The installation itself completed.
  EXPECT_TRUE(win32::readRegistryString(HKEY_LOCAL_MACHINE, kUninstallList + appname, "DisplayName"));
}

struct RestartCase {
  const char* name;
  bool chooseRestart;
};

class FinishRestartTest : public FinishTest, public ::testing::WithParamInterface<RestartCase> {};

TEST_P(FinishRestartTest, OnlyTheRestartPanelShowsAndFinishRestartsWhenChosen) {
  run({"Restart=1", "ProgramFile=%appfolder%\\app.exe", "ProgramFileHide=1", "ReadmeFile=%appfolder%\\notes.twfinishreadme"},
      hostPath(TW_SETUP_REBOOT_PROBE));
  install();
  EXPECT_TRUE(restartPanel(true));
  EXPECT_TRUE(programPanel(false));
  EXPECT_TRUE(readmePanel(false));
  EXPECT_EQ(wizard->text(IDC_COMPLETE_LABEL49), "Before you can use the new application you must restart your computer.");
  EXPECT_EQ(wizard->text(IDC_COMPLETE_RBRESTART), "Yes, please restart my computer now.");
  EXPECT_EQ(wizard->text(IDC_COMPLETE_RBNORESTART), "No, I will restart my computer later.");
  EXPECT_TRUE(checkedBox(IDC_COMPLETE_RBNORESTART));
  EXPECT_FALSE(checkedBox(IDC_COMPLETE_RBRESTART));
  if (GetParam().chooseRestart) {
    check(IDC_COMPLETE_RBRESTART);
    EXPECT_FALSE(checkedBox(IDC_COMPLETE_RBNORESTART));
    saveShot("finish-restart-panel.png");
  }
  finish();
  EXPECT_TRUE(equalsIgnoreCase(ran(program), "cwd=" + dest + "\r\n"));
  ASSERT_TRUE(process->waitForExit(kStartTimeout));
  // Installed; the restart that was started completes it. A restart the script asks for but
  // no file needs is the user's to decline.
  EXPECT_EQ(process->exitCode(), GetParam().chooseRestart ? 1641u : 0u);
  const std::string call = tmp + "tw-reboot-call.txt";
  if (GetParam().chooseRestart) {
    ASSERT_TRUE(fileExists(call));
    EXPECT_EQ(readWholeFile(call), "flags=2 reason=0 privilege=1\r\n");
  } else {
    EXPECT_FALSE(fileExists(call));
  }
}

INSTANTIATE_TEST_SUITE_P(Restart, FinishRestartTest,
                         ::testing::Values(RestartCase{"Chosen", true}, RestartCase{"NotChosen", false}),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace tw::test
