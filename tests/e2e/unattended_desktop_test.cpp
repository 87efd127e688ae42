// Unattended runs that show something, on a desktop of their own: /SILENT shows the progress
// window alone and its Cancel ends the run; an interactive setup on its wizard keeps a silent
// one from starting; /? shows the switches.
#include <windows.h>

#include <gtest/gtest.h>

#include "forms/control_ids.h"
#include "machine_snapshot.h"
#include "unattended_fixture.h"
#include "util/file_io.h"
#include "util/registry_win32.h"
#include "util/text.h"

namespace tw::test {
namespace {

class SilentOnDesktop : public UnattendedFixture {
 protected:
  // The product with the gate among Core's files: its registration holds the run.
  std::string gatedProduct() {
    ProductOptions o;
    o.extraCoreLines = {"\"%componentdir%\\gate.dll\", \"gate.dll\"=1010"};
    Files files = productFiles();
    files.push_back({"%componentdir%\\gate.dll", RegisterGate::dll()});
    return package(productScript(o), files);
  }
};

// Held in its registration with the click already waiting: the run sees the Cancel when it next
// looks at its messages, the confirmation is answered Yes without a window, and the run ends
// with 1602. What it had installed stays; it never registered the product.
TEST_F(SilentOnDesktop, CancelOnTheProgressWindowEndsWith1602) {
  const std::string exe = gatedProduct();
  RegisterGate gate("cancel");
  SetupProcess setup(AsWritten{}, exe, "/SILENT /SUPPRESSMSGBOXES /LOG=" + inQuotes(logFile), tmp, gate.environment());
  ASSERT_TRUE(gate.waitReached(kUnattendedTimeout)) << "the setup never came to its registration";
  // The progress window is the only window shown: no background, no wizard (the framework's
  // own window has no size).
  HWND progress = findWindowWithControl(setup.pid(), IDC_PROGRESS_PRG);
  ASSERT_TRUE(progress) << "no progress window";
  // Nothing here may send the setup a message: its thread is held and would not answer.
  for (HWND w : topLevelWindows(setup.pid())) {
    const RECT r = windowRect(w);
    if (r.right <= r.left || r.bottom <= r.top) continue;
    char title[256] = "";
    GetWindowTextA(w, title, sizeof title);
    EXPECT_EQ(w, progress) << "also shown: " << windowClass(w) << " \"" << title << "\" at " << r.left << "," << r.top
                           << " " << r.right - r.left << "x" << r.bottom - r.top;
  }
  HWND cancel = findControl(progress, IDC_PROGRESS_BTNCNC);
  ASSERT_TRUE(cancel);
  EXPECT_TRUE(isVisible(cancel) && isEnabled(cancel));
  click(cancel);
  gate.release();
  ASSERT_TRUE(setup.waitForExit(kUnattendedTimeout)) << "the Cancel confirmation waited for an answer";
  EXPECT_EQ(setup.exitCode(), kCancelled);

  EXPECT_EQ(readFile(dest + "\\core.txt"), "core: the program");
  EXPECT_FALSE(win32::readRegistryString(HKEY_LOCAL_MACHINE, kProductEntry, "DisplayName"));
  const Log log = readLog(logFile);
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back().action, "exit");
  EXPECT_EQ(log.back().result, "1602") << describe(log);
  EXPECT_EQ(tmpEntriesStartingWith("_mtwtmp."), std::vector<std::string>{});
}

// Rollback=1, and the Cancel comes while the run registers its files: every phase before has
// changed something (an earlier file replaced, an INI file and a value of the product's
// rewritten, a system variable set, a shortcut made, a file registered), and all of it is undone:
// the machine is as the snapshot before the run shows it, and the run was cancelled: 1602. A file
// the user puts into a folder the run made, while the run is held, stays with its folder: that
// is named in the log and in the message, and the run ends with 1603.
TEST_F(SilentOnDesktop, ACancelWhileRegisteringRollsBackEveryPhase) {
  for (bool usersFile : {false, true}) {
    SCOPED_TRACE(usersFile ? "a file of the user's in a folder the run made" : "nothing else changed");
    ProductOptions o;
    o.extraCoreLines = {"\"%componentdir%\\gate.dll\", \"gate.dll\"=1010"};
    Files files = productFiles();
    files.push_back({"%componentdir%\\gate.dll", RegisterGate::dll()});
    const std::string exe = package(rollbackScript(o), files);
    removeFolderTree(dest);
    deleteFile(logFile);
    makeEarlierState();
    const std::vector<SnapshotPlace> places = machinePlaces(work / "Program", true);
    const Snapshot before = takeSnapshot(places);

    RegisterGate gate(usersFile ? "rollback-kept" : "rollback");
    SetupProcess setup(AsWritten{}, exe, "/SILENT /SUPPRESSMSGBOXES /NAME=\"Ann Example\" /LOG=" + inQuotes(logFile), tmp,
                       gate.environment());
    ASSERT_TRUE(gate.waitReached(kUnattendedTimeout)) << "the setup never came to its registration";
    const std::string mine = dest + "\\docs\\mine.txt";
    if (usersFile) writeFile(mine, "the user's");
    HWND progress = findWindowWithControl(setup.pid(), IDC_PROGRESS_PRG);
    ASSERT_TRUE(progress) << "no progress window";
    click(findControl(progress, IDC_PROGRESS_BTNCNC));
    gate.release();
    ASSERT_TRUE(setup.waitForExit(kUnattendedTimeout));
    EXPECT_EQ(setup.exitCode(), usersFile ? kFatalError : kCancelled);
    const std::string d = asciiLower(dest);
    const std::vector<std::string> kept = {"+ D " + d + "\\docs", "+ F " + d + "\\docs\\mine.txt"};
    EXPECT_EQ(leftSince(before, places, true), usersFile ? kept : std::vector<std::string>());

    const Log log = readLog(logFile);
    // Each phase had done its part, and the rollback undid it.
    for (const char* action : {"remove", "restore", "restore-value", "delete-value", "unregister"})
      EXPECT_FALSE(linesOf(log, "rollback", action).empty()) << action << " not in:\n" << describe(log);
    EXPECT_FALSE(linesOf(log, "shortcuts", "create-shortcut").empty()) << describe(log);
    EXPECT_FALSE(linesOf(log, "environment", "set-variable").empty()) << describe(log);
    Log failed;
    for (const DeploymentLogEntry& e : log)
      if (e.phase == "rollback" && e.action != "message" && e.result != "ok") failed.push_back(e);
    const Log messages = linesOf(log, "rollback", "message");
    if (!usersFile) {
      EXPECT_TRUE(failed.empty()) << describe(failed);
      EXPECT_TRUE(messages.empty()) << describe(messages);
      continue;
    }
    // The folder, then the run's summary; the message names the folder.
    ASSERT_EQ(failed.size(), 2u) << describe(log);
    EXPECT_EQ(failed[0].action, "remove-folder");
    EXPECT_TRUE(equalsIgnoreCase(failed[0].target, dest + "\\docs")) << failed[0].target;
    EXPECT_EQ(failed[1].action, "roll-back");
    ASSERT_EQ(messages.size(), 1u) << describe(log);
    EXPECT_NE(messages[0].target.find(failed[0].target), std::string::npos) << messages[0].target;
    EXPECT_EQ(readFile(mine), "the user's");
  }
}

// A damaged data archive in /SILENT: the error is a box the person answers; with
// /SUPPRESSMSGBOXES it is answered by rule and no box waits. Either way the run ends with 1603
// and the log holds the message and its answer.
TEST_F(SilentOnDesktop, MessagesAreShownUnlessSuppressed) {
  const std::string exe = package(productScript(), productFiles(), true);
  for (bool suppress : {false, true}) {
    SCOPED_TRACE(suppress ? "/SUPPRESSMSGBOXES" : "boxes shown");
    deleteFile(logFile);
    removeFolderTree(dest);
    SetupProcess setup(AsWritten{}, exe, std::string("/SILENT ") + (suppress ? "/SUPPRESSMSGBOXES " : "") + "/LOG=" +
                                             inQuotes(logFile), tmp);
    if (!suppress) {
      MessageBoxInfo box = waitForMessageBox(setup.pid(), kUnattendedTimeout);
      ASSERT_TRUE(box.window) << "no box";
      EXPECT_EQ(box.text, "Data corruption error. Error Code 108.");
      answerMessageBox(box, IDOK);
    }
    ASSERT_TRUE(setup.waitForExit(kUnattendedTimeout)) << "the setup waits";
    EXPECT_EQ(setup.exitCode(), kFatalError);
    const Log log = readLog(logFile);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().result, "1603") << describe(log);
    Log messages;
    for (const DeploymentLogEntry& e : log)
      if (e.action == "message") messages.push_back(e);
    ASSERT_EQ(messages.size(), 1u) << describe(log);
    EXPECT_EQ(messages[0].target, "Data corruption error. Error Code 108.");
    EXPECT_EQ(messages[0].result, "OK");
  }
}

// The interactive setup holds the machine's setup mutex while its wizard waits for the user.
TEST_F(SilentOnDesktop, AnInteractiveSetupOnItsWizardTurnsASilentOneAway) {
  const std::string exe = product();
  auto interactive = start(exe);
  ASSERT_TRUE(waitWizard(*interactive)) << "no wizard";
  const std::string otherDest = work / "Other";
  EXPECT_EQ(run(exe, "/VERYSILENT /LOG=" + inQuotes(logFile) + " /DIR=" + inQuotes(otherDest)), kAnotherSetupRunning);
  EXPECT_FALSE(pathExists(otherDest));
  const Log log = readLog(logFile);
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back().result, "1618") << describe(log);
  EXPECT_TRUE(interactive->running());
  interactive->kill();
}

// /? and /HELP show the switches and the exit codes in a box; OK ends the setup with 0, and
// nothing is installed.
TEST_F(SilentOnDesktop, HelpShowsTheSwitchesAndEndsWith0) {
  const std::string exe = product();
  for (const char* help : {"/?", "/help"}) {
    SCOPED_TRACE(help);
    SetupProcess setup(AsWritten{}, exe, help, tmp);
    MessageBoxInfo box = waitForMessageBox(setup.pid(), kUnattendedTimeout);
    ASSERT_TRUE(box.window) << "no box";
    for (const char* word : {"/VERYSILENT", "/SUPPRESSMSGBOXES", "/COMPONENTS", "/LOG", "1639", "3010"})
      EXPECT_NE(box.text.find(word), std::string::npos) << word << " not in:\n" << box.text;
    answerMessageBox(box, box.buttons.empty() ? IDOK : box.buttons.front());
    ASSERT_TRUE(setup.waitForExit(kUnattendedTimeout));
    EXPECT_EQ(setup.exitCode(), kInstalled);
  }
  EXPECT_FALSE(pathExists(dest));
}

}  // namespace
}  // namespace tw::test
