// The uninstaller through its windows, as a person meets it: the question, the warning about a
// changed log, the progress window and the closing message.
#include <windows.h>

#include <gtest/gtest.h>

#include "form_layout_check.h"
#include "forms/control_ids.h"
#include "gui_driver.h"
#include "test_package.h"
#include "uninstall_fixture.h"
#include "util/file_io.h"

namespace tw::test {
namespace {

// Each wait gets this limit to itself, so a case that waits for the box, the report and the exit
// can take about three times as long before it fails.
constexpr DWORD kTimeout = 30000;

// The windows belong to another process, so they are found by its process id and checked from
// outside. The usual path of a case is to make files, register the log, start the uninstaller on
// it, answer the question, and read the report before closing it.
class UninstallGui : public UninstallFixture {
 protected:
  std::string save(HWND window, const std::string& name) {
    // Waiting first keeps a half-painted window out of the picture. A time-out is recorded as a
    // failure, but the picture is still taken.
    EXPECT_TRUE(waitIdle(window, kTimeout));
    std::string folder = hostPath(TW_SCREENSHOT_DIR) + "\\";
    createFolderChain(folder);
    std::string path = folder + scaledShotName(name);
    writePng(path, screenshot(window));
    return path;
  }
  // The report window once it shows the button given: Yes for a question, OK for a closing
  // message.
  HWND waitReport(SetupProcess& p, int button = IDC_UNREPORT_BTNOK) {
    DWORD pid = p.pid();
    return waitFor(
        [pid, button]() -> HWND {
          // The memo control is the mark because the title is no help: the question, the report
          // and the progress window all carry "<appname> Uninstall".
          HWND w = findWindowWithControl(pid, IDC_UNREPORT_MEMO);
          // The same form serves as warning and as closing message, so the visible button tells
          // which one is up. A null result means not yet, and the callers assert on the window
          // they get.
          return w && isVisible(findControl(w, button)) ? w : nullptr;
        },
        kTimeout);
  }
  DWORD finish(SetupProcess& p) {
    // This check does not end the case, so a time-out is reported together with the comparison of
    // the exit code that follows.
    EXPECT_TRUE(p.waitForExit(kTimeout));
    return p.exitCode();
  }
  std::string exe() const { return dest + "\\hello.exe"; }
};

TEST_F(UninstallGui, TheQuestionThenTheClosingMessageSayingWhatWasLeft) {
  makeFile(exe());
  // This file is not in the log, so it has to survive. It also keeps dest from becoming empty,
  // which is why the report must list dest as left in place.
  makeFile(dest + "\\letter.txt", "the user's");
  registerProduct(writeLog({fileLine(exe()), "readme.txt"}));
  SetupProcess p(uninstallerPath(), {logPath}, "");
  MessageBoxInfo box = waitForMessageBox(p.pid(), kTimeout);
  ASSERT_TRUE(box.window);
  EXPECT_EQ(box.title, appname + " Uninstall");
  EXPECT_EQ(box.text, "Do you want to remove " + appname + " and all of its components?");
  EXPECT_EQ(box.buttons.size(), 2u);
  EXPECT_TRUE(fileExists(exe())) << "nothing goes before the answer";
  // The picture has to come before the answer, which closes the box.
  save(box.window, "uninstall-question.png");
  answerMessageBox(box, IDYES);

  HWND report = waitReport(p);
  ASSERT_TRUE(report);
  EXPECT_EQ(windowText(report), appname + " Uninstall");
  const std::string headline = windowText(findControl(report, IDC_UNREPORT_LABEL));
  EXPECT_NE(headline.find(appname + " was removed from your computer."), std::string::npos) << headline;
  const std::string details = windowText(findControl(report, IDC_UNREPORT_MEMO));
  // The count covers the logged file alone. The log goes too, but it has a sentence of its own in
  // the report.
  EXPECT_NE(details.find("Files removed: 1\r\nRegistry values removed: 0\r\n"), std::string::npos) << details;
  EXPECT_NE(details.find("The uninstall log was removed."), std::string::npos) << details;
  EXPECT_NE(details.find("Left in place, because they hold files the setup did not install:\r\n    " + dest),
            std::string::npos) << details;
  EXPECT_NE(details.find("line 5: readme.txt (not a full local path)"), std::string::npos) << details;
  EXPECT_TRUE(isVisible(findControl(report, IDC_UNREPORT_BTNOK)));
  EXPECT_FALSE(isVisible(findControl(report, IDC_UNREPORT_BTNYES)));
  EXPECT_FALSE(pathExists(exe()));
  save(report, "uninstall-done.png");
  // The report and the progress window are their templates at the display's scale.
  auto templates = dialogTemplates(uninstallerPath());
  ASSERT_EQ(templates.size(), 2u);
  // The forms can be measured only while the process still shows them, so this comes before the
  // click on OK that lets it end.
  expectFormsAt(p.pid(), templates, displayDpi());
  click(findControl(report, IDC_UNREPORT_BTNOK));
  EXPECT_EQ(finish(p), 0u);
  EXPECT_EQ(readText(dest + "\\letter.txt"), "the user's");
  EXPECT_FALSE(registered());
}

// The table the setup left beside the log gives the texts; a line it lacks or leaves empty
// shows in English. The table goes with the log.
TEST_F(UninstallGui, SpeaksTheTableBesideTheLogAndEnglishWhereItHasNoLine) {
  makeFile(exe());
  std::string table;
  for (int line = 1; line <= 144; ++line)
    table += (line == 142 ? std::string("Wirklich %APPNAME% entfernen?") : line == 141 ? "" : "x") + "\r\n";
  makeFile(dest + "\\uninstall.lng", table);
  registerProduct(writeLog({fileLine(exe())}));
  SetupProcess p(uninstallerPath(), {logPath}, "");
  MessageBoxInfo box = waitForMessageBox(p.pid(), kTimeout);
  ASSERT_TRUE(box.window);
  EXPECT_EQ(box.title, appname + " Uninstall");  // line 141 is empty
  EXPECT_EQ(box.text, "Wirklich " + appname + " entfernen?");
  answerMessageBox(box, IDYES);
  HWND report = waitReport(p);
  ASSERT_TRUE(report);
  const std::string headline = windowText(findControl(report, IDC_UNREPORT_LABEL));
  EXPECT_EQ(headline.rfind("x", 0), 0u) << headline;  // line 144, as the table has it
  const std::string details = windowText(findControl(report, IDC_UNREPORT_MEMO));
  EXPECT_NE(details.find("Files removed: 1\r\n"), std::string::npos) << details;  // past the table's end
  click(findControl(report, IDC_UNREPORT_BTNOK));
  EXPECT_EQ(finish(p), 0u);
  // The log's body has no line for the table, so the uninstaller removes it on its own account.
  EXPECT_FALSE(pathExists(dest + "\\uninstall.lng"));
  EXPECT_FALSE(pathExists(logPath));
}

TEST_F(UninstallGui, NoToTheQuestionRemovesNothing) {
  makeFile(exe());
  registerProduct(writeLog({fileLine(exe())}));
  SetupProcess p(uninstallerPath(), {logPath}, "");
  MessageBoxInfo box = waitForMessageBox(p.pid(), kTimeout);
  ASSERT_TRUE(box.window);
  answerMessageBox(box, IDNO);
  // 1602 is the Windows Installer code for a cancel by the user; a caller can tell it from a
  // failure.
  EXPECT_EQ(finish(p), 1602u);
  EXPECT_TRUE(fileExists(exe()));
  EXPECT_TRUE(fileExists(logPath));
  EXPECT_TRUE(registered());
}

TEST_F(UninstallGui, AChangedLogNamesItsLinesAndTakesADeliberateYes) {
  makeFile(exe());
  const std::string planted = root / "System\\important.dll";
  makeFile(planted);
  std::string bytes = writeLog({fileLine(exe())});
  // The fingerprint is taken from the bytes before the extra line is added. Registering after the
  // rewrite below would make the log match, and no warning would appear.
  registerProduct(bytes);
  writeFile(logPath, bytes + fileLine(planted) + "\r\n");

  // No has to come first: it leaves the files, the log and the registration as they were, and the
  // Yes round needs all of them and uses them up.
  for (int answer : {IDNO, IDYES}) {
    SCOPED_TRACE(answer == IDNO ? "No" : "Yes");
    SetupProcess p(uninstallerPath(), {logPath}, "");
    MessageBoxInfo box = waitForMessageBox(p.pid(), kTimeout);
    ASSERT_TRUE(box.window);
    // Yes to the ordinary question is given in both rounds. It does not cover a changed log, which
    // needs a second answer in the warning.
    answerMessageBox(box, IDYES);
    HWND warning = waitReport(p, IDC_UNREPORT_BTNYES);
    ASSERT_TRUE(warning);
    const std::string headline = windowText(findControl(warning, IDC_UNREPORT_LABEL));
    EXPECT_NE(headline.find("has been changed since " + appname + " was installed"), std::string::npos) << headline;
    const std::string lines = windowText(findControl(warning, IDC_UNREPORT_MEMO));
    EXPECT_NE(lines.find("line 5: " + planted), std::string::npos) << lines;
    EXPECT_TRUE(isVisible(findControl(warning, IDC_UNREPORT_BTNYES)));
    EXPECT_TRUE(isVisible(findControl(warning, IDC_UNREPORT_BTNNO)));
    EXPECT_TRUE(fileExists(planted));
    if (answer == IDNO) {
      save(warning, "uninstall-changed-log.png");
      // Enter takes the default, No.
      PostMessageA(warning, WM_COMMAND, IDOK, 0);
      EXPECT_EQ(finish(p), 1602u);
      EXPECT_TRUE(fileExists(exe()));
      EXPECT_TRUE(fileExists(planted));
    } else {
      click(findControl(warning, IDC_UNREPORT_BTNYES));
      // Waiting for the OK button, not just for the memo, keeps the warning that was just answered
      // from being taken for the closing message.
      HWND report = waitReport(p);
      ASSERT_TRUE(report);
      click(findControl(report, IDC_UNREPORT_BTNOK));
      EXPECT_EQ(finish(p), 0u);
      EXPECT_FALSE(pathExists(exe()));
      EXPECT_FALSE(pathExists(planted)) << "the user said Yes";
    }
  }
}

TEST_F(UninstallGui, SilentShowsTheProgressWindowOnly) {
  makeFile(exe());
  const std::string gate = root / "gate.txt";
  const std::string marker = root / "ran-before.txt";
  // Each path is quoted because it may hold spaces. The probe gets the marker to write, the file
  // to look for and the gate to wait for.
  registerProduct(writeLog({fileLine(exe())}, "\"" + runBeforeProbePath() + "\" \"" + marker + "\" \"" + exe() +
                                                  "\" \"" + gate + "\""));
  SetupProcess p(uninstallerPath(), {"/SILENT", logPath}, "");
  // The program before holds the removal until the gate opens: the window stands meanwhile.
  DWORD pid = p.pid();
  HWND progress = waitFor([pid]() { return findWindowWithControl(pid, IDC_UNPROGRESS_PRG); }, kTimeout);
  ASSERT_TRUE(progress);
  EXPECT_EQ(windowText(progress), appname + " Uninstall");
  EXPECT_EQ(windowText(findControl(progress, IDC_UNPROGRESS_LBLSTAT)), "Removing " + appname + "...");
  // "#32770" is the Windows class of dialogs, message boxes included, so a second window of that
  // class would be a question or a notice.
  for (HWND w : topLevelWindows(pid))
    EXPECT_TRUE(w == progress || windowClass(w) != "#32770") << "no question beside it: " << windowText(w);
  save(progress, "uninstall-progress.png");
  // The gate opens after the window has been checked and before the wait for the end. Without it
  // the probe would go on holding the uninstaller and the wait would time out.
  makeFile(gate);
  EXPECT_EQ(finish(p), 0u);
  // The marker's text shows that the program file was still there when the probe looked.
  EXPECT_EQ(readText(marker), "present");
  EXPECT_FALSE(pathExists(exe()));
}

TEST_F(UninstallGui, AForeignLogIsNamedAndNothingIsTouched) {
  makeFile(exe());
  // The recorded fingerprint belongs to these very bytes, so the refusal rests on the first line
  // and not on a mismatch.
  registerProduct(writeLog({fileLine(exe())}, "", "Installation log of another program"));
  SetupProcess p(uninstallerPath(), {logPath}, "");
  MessageBoxInfo box = waitForMessageBox(p.pid(), kTimeout);
  ASSERT_TRUE(box.window);
  EXPECT_NE(box.text.find("is not an uninstall log this uninstaller understands"), std::string::npos) << box.text;
  EXPECT_NE(box.text.find("Nothing was removed."), std::string::npos) << box.text;
  answerMessageBox(box, IDOK);
  EXPECT_EQ(finish(p), 1603u);
  EXPECT_TRUE(fileExists(exe()));
}

TEST_F(UninstallGui, HelpShowsTheSwitches) {
  SetupProcess p(uninstallerPath(), {"/?"}, "");
  MessageBoxInfo box = waitForMessageBox(p.pid(), kTimeout);
  ASSERT_TRUE(box.window);
  for (const char* text : {"/S", "/SILENT", "3010"}) EXPECT_NE(box.text.find(text), std::string::npos) << text;
  answerMessageBox(box, IDOK);
  EXPECT_EQ(finish(p), 0u);
}

}  // namespace
}  // namespace tw::test
