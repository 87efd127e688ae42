// The installation run through the real windows: Next on the Summary page, the progress
// window while it moves, the file-exists question, a file in use, the next-disk request, the
// run's error boxes, and a cancel during the file phase. The files, the uninstall log and the
// temporary folder are checked on the prefix's real file system.
#include <windows.h>

#include <gtest/gtest.h>

#include <random>

#include "support/crlf_lines.h"
#include "controls/new_gauge.h"
#include "forms/control_ids.h"
#include "install/deployment_log.h"
#include "install/uninstall_log_lines.h"
#include "machine_snapshot.h"
#include "package/archive_writer.h"
#include "setup_fixture.h"
#include "util/file_io.h"
#include "util/path.h"
#include "util/text.h"
#include "wizard_driver.h"

namespace tw::test {
namespace {

constexpr uint32_t kTime = 0x30210000;
constexpr DWORD kRunTimeout = 60000;
constexpr char kSessionManager[] = "System\\CurrentControlSet\\Control\\Session Manager";

std::string randomBytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(rng());
  return s;
}

LRESULT sendWithTimeout(HWND w, UINT msg) {
  DWORD_PTR result = 0;
  if (!SendMessageTimeoutA(w, msg, 0, 0, SMTO_ABORTIFHUNG, 5000, &result)) return -1;
  return static_cast<LRESULT>(result);
}

class InstallTest : public SetupFixture {
 protected:
  // A loose package: the runtime with the setup archive and the data archive beside it.
  void package(const std::vector<std::string>& scriptLines, const std::vector<std::pair<std::string, std::string>>& files,
               ArchiveWriterOptions options = {}) {
    PackageSpec spec;
    spec.script = script(scriptLines);
    spec.entries["unmtw32.ex_"] = "MZ uninstaller";
    spec.compressionLevel = 1;
    options.compressionLevel = 1;
    exe = buildLoosePackage(pkg, spec);
    if (options.volumeSize == 0) {
      // One volume: the data archive twpack writes by default.
      writeSolidDataArchive(pkg, files, kTime);
      volumes = {pkg + "Data.iyz"};
      return;
    }
    ArchiveWriter data(pkg + "Data.idx", pkg, options);
    for (const auto& f : files) data.addBytes(f.first, f.second, kTime);
    data.finish();
    volumes = data.volumePaths();
  }
  // Two components, Main and Extra; their Size values as twpack would write them.
  std::vector<std::string> scriptFor(const std::vector<std::string>& main, const std::vector<std::string>& extra = {},
                                     int64_t mainSize = 0, int64_t extraSize = 0) {
    std::vector<std::string> lines = {"[General]", "Appname=Demo", "AskForStartmenu=0", "Dw01=1", "[Files]",
                                      "DefaultFolder=" + dest, "Components=2", "C1=Main", "C2=Extra",
                                      "[Main]", "defaultdir=%appfolder%\\main", "Size=" + toDecimal(mainSize)};
    lines.insert(lines.end(), main.begin(), main.end());
    lines.insert(lines.end(), {"[Extra]", "defaultdir=%appfolder%\\extra", "Size=" + toDecimal(extraSize)});
    lines.insert(lines.end(), extra.begin(), extra.end());
    return lines;
  }

  // Starts the package and walks the wizard to the Summary page.
  void toSummary(const std::vector<std::string>& args = {}) {
    process = start(exe, args);
    HWND w = waitWizard(*process);
    ASSERT_TRUE(w);
    wizard = std::make_unique<WizardDriver>(w);
    ASSERT_TRUE(wizard->waitPage("Welcome"));
    ASSERT_TRUE(wizard->next("Destination"));
    ASSERT_TRUE(wizard->next("Summary"));
  }
  // Next on the Summary page; returns the progress window once it shows.
  HWND install() {
    click(wizard->control(IDC_WIZARD_BTNNEXT));
    return waitFor([&] { return findWindowWithControl(process->pid(), IDC_PROGRESS_PRG); }, kStartTimeout);
  }
  // Up to the Summary page, Next, Cancel once the gauge has moved, Yes in the confirmation, and
  // the setup's end.
  void cancelOnceFilesAreWritten() {
    toSummary();
    HWND progress = install();
    ASSERT_TRUE(progress);
    HWND gauge = findControl(progress, IDC_PROGRESS_PRG);
    ASSERT_TRUE(waitFor([&]() -> HWND { return sendWithTimeout(gauge, kGaugeGetProgress) > 0 ? gauge : nullptr; },
                        kRunTimeout));
    click(findControl(progress, IDC_PROGRESS_BTNCNC));
    HWND close = waitFor([&] { return findWindowWithControl(process->pid(), IDC_CLOSE_BTNYES); }, kRunTimeout);
    ASSERT_TRUE(close);
    click(findControl(close, IDC_CLOSE_BTNYES));
    ASSERT_TRUE(process->waitForExit(kRunTimeout));
  }
  HWND waitExists() const {
    return waitFor([&] { return findWindowWithControl(process->pid(), IDC_EXISTS_BTNOVERWRITE); }, kRunTimeout);
  }
  // Answers the question about target. The dialog is one window shown again for every
  // question, so each is told apart by the progress window's detail line, which names its file.
  void answerExists(const std::string& target, int buttonId) const {
    HWND progress = findWindowWithControl(process->pid(), IDC_PROGRESS_PRG);
    ASSERT_TRUE(progress);
    HWND detail = findControl(progress, IDC_PROGRESS_LBLDET);
    // The detail line first: once it names target, the question about the file before is gone.
    HWND box = waitFor(
        [&]() -> HWND {
          return windowText(detail) == target ? findWindowWithControl(process->pid(), IDC_EXISTS_BTNOVERWRITE)
                                              : nullptr;
        },
        kRunTimeout);
    ASSERT_TRUE(box) << "no question about " << target;
    click(findControl(box, buttonId));
  }
  bool waitComplete() const { return wizard->waitPage("Complete", kRunTimeout); }
  // Finish on the Complete page ends the setup, its temporary folder removed.
  void finish() {
    click(wizard->control(IDC_WIZARD_BTNNEXT));
    ASSERT_TRUE(process->waitForExit(kRunTimeout));
    EXPECT_EQ(tmpEntriesStartingWith("_mtwtmp."), std::vector<std::string>{});
  }
  std::vector<std::string> logBody() const {
    std::vector<std::string> lines = linesOf(readFile(dest + "\\uninstall.uni"));
    EXPECT_GE(lines.size(), 3u);
    if (lines.size() < 3) return {};
    EXPECT_EQ(lines[0], "501");
    EXPECT_EQ(lines[1], "Demo");
    return std::vector<std::string>(lines.begin() + 3, lines.end());
  }
  std::string d(const std::string& name) const { return dest + "\\" + name; }
  void TearDown() override {
    wizard.reset();
    if (process) process->kill();
  }

  std::string dest = work / "Program Files\\Demo";
  std::string exe;
  std::vector<std::string> volumes;
  std::unique_ptr<SetupProcess> process;
  std::unique_ptr<WizardDriver> wizard;
};

// Two components from Next on the Summary page to the Complete page: the progress window
// shows each file and its gauge moves (held mid-run by the question about an existing file),
// ends just short of full, and every file is in the log.
TEST_F(InstallTest, ComponentsInstallThroughTheProgressWindow) {
  std::string big = randomBytes(3000000, 1);
  package(scriptFor({"\"%componentdir%\\big.bin\", \"C:\\b\\big.bin\"=1000", "\"%componentdir%\\doc\\read.txt\", \"x\"=1000",
                     "\"%componentdir%\\empty\", \"x\"=1001"},
                    {"\"%componentdir%\\held.txt\", \"x\"=1000", "\"%componentdir%\\tools\\t.exe\", \"x\"=0000"},
                    3000007, 12),
          {{"%componentdir%\\big.bin", big}, {"%componentdir%\\doc\\read.txt", "read me"},
           {"%componentdir%\\held.txt", "new held"}, {"%componentdir%\\tools\\t.exe", "tool"}});
  createFolderChain(d("extra"));
  writeFile(d("extra\\held.txt"), "old held");
  toSummary();
  HWND progress = install();
  ASSERT_TRUE(progress);
  // The question about extra\held.txt comes after the first component's files.
  HWND box = waitExists();
  ASSERT_TRUE(box);
  HWND gauge = findControl(progress, IDC_PROGRESS_PRG);
  LRESULT max = sendWithTimeout(gauge, kGaugeGetMaxValue);
  EXPECT_EQ(max, 1 + 3000007 + 12);
  // The 50 ms timer moves the gauge while the question's loop runs: to the first component's
  // bytes, where it stays.
  const LRESULT firstComponent = 3000000 + 7;
  EXPECT_TRUE(waitFor([&]() -> HWND { return sendWithTimeout(gauge, kGaugeGetProgress) == firstComponent ? gauge : nullptr; },
                      kRunTimeout))
      << "the gauge stands at " << sendWithTimeout(gauge, kGaugeGetProgress);
  EXPECT_EQ(windowText(findControl(progress, IDC_PROGRESS_LBLSTAT)), "Copying files...");
  EXPECT_EQ(windowText(findControl(progress, IDC_PROGRESS_LBLDET)), d("extra\\held.txt"));
  EXPECT_EQ(windowText(progress), "Setup");
  // The question sits over the progress window; moved aside, the window shows as it is.
  SetWindowPos(box, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  ASSERT_TRUE(waitIdle(progress, 5000));
  save(screenshot(progress), "install-progress.png");
  click(findControl(box, IDC_EXISTS_BTNOVERWRITE));
  ASSERT_TRUE(waitComplete());
  EXPECT_FALSE(isVisible(progress));
  EXPECT_EQ(sendWithTimeout(gauge, kGaugeGetProgress), max - max / 100);
  EXPECT_EQ(windowText(findControl(progress, IDC_PROGRESS_LBLSTAT)), "Finalizing...");
  EXPECT_EQ(windowText(findControl(progress, IDC_PROGRESS_LBLDET)), "");
  EXPECT_EQ(readFile(d("main\\big.bin")), big);
  EXPECT_EQ(readFile(d("extra\\held.txt")), "new held");
  EXPECT_EQ(readFile(d("extra\\tools\\t.exe")), "tool");
  EXPECT_TRUE(folderExists(d("main\\empty")));
  EXPECT_EQ(logBody(), (std::vector<std::string>{d("main\\big.bin"), d("main\\doc\\read.txt"),
                                                 formatFolderLine(d("main\\empty")), d("extra\\held.txt")}));
  finish();
}

// Skip keeps a file and leaves it out of the log, Overwrite All answers every later question
// of the run, in the next component too; the close box of the question is its Cancel.
TEST_F(InstallTest, FileExistsQuestion) {
  package(scriptFor({"\"%componentdir%\\1.txt\", \"x\"=1000", "\"%componentdir%\\2.txt\", \"x\"=1000"},
                    {"\"%componentdir%\\3.txt\", \"x\"=1000"}),
          {{"%componentdir%\\1.txt", "new1"}, {"%componentdir%\\2.txt", "new2"}, {"%componentdir%\\3.txt", "new3"}});
  for (const char* f : {"main\\1.txt", "main\\2.txt", "extra\\3.txt"}) {
    createFolderChain(folderOf(d(f)));
    writeFile(d(f), "old");
  }
  // The wizard keeps a deployment log too when asked for one.
  const std::string deployment = work / "deploy.log";
  toSummary({"/LOG=" + deployment});
  ASSERT_TRUE(install());
  HWND box = waitExists();
  ASSERT_TRUE(box);
  EXPECT_EQ(windowText(box), "File Exists");
  answerExists(d("main\\1.txt"), IDC_EXISTS_BTNSKIP);
  answerExists(d("main\\2.txt"), IDC_EXISTS_BTNOVERWRITEALL);
  ASSERT_TRUE(waitComplete());
  EXPECT_EQ(readFile(d("main\\1.txt")), "old");
  EXPECT_EQ(readFile(d("main\\2.txt")), "new2");
  EXPECT_EQ(readFile(d("extra\\3.txt")), "new3");
  EXPECT_EQ(logBody(), (std::vector<std::string>{d("main\\2.txt"), d("extra\\3.txt")}));
  finish();
  EXPECT_EQ(process->exitCode(), 0u);
  std::vector<std::string> files;
  const std::vector<DeploymentLogEntry> log = parseDeploymentLog(readFile(deployment));
  for (const DeploymentLogEntry& e : log) {
    if (e.phase == "files" && (e.action == "write" || e.action == "skip")) files.push_back(e.action + " " + e.target);
  }
  EXPECT_EQ(files, (std::vector<std::string>{"skip " + d("main\\1.txt"), "write " + d("main\\2.txt"),
                                             "write " + d("extra\\3.txt")}));
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back().action, "exit");
  EXPECT_EQ(log.back().result, "0");
}

TEST_F(InstallTest, FileExistsClosedByItsCloseBoxCancelsTheRun) {
  package(scriptFor({"\"%componentdir%\\1.txt\", \"x\"=1000", "\"%componentdir%\\2.txt\", \"x\"=1000"}),
          {{"%componentdir%\\1.txt", "new1"}, {"%componentdir%\\2.txt", "new2"}});
  createFolderChain(d("main"));
  writeFile(d("main\\1.txt"), "old");
  toSummary();
  ASSERT_TRUE(install());
  HWND box = waitExists();
  ASSERT_TRUE(box);
  postClose(box);
  ASSERT_TRUE(process->waitForExit(kRunTimeout));
  EXPECT_EQ(process->exitCode(), 1602u) << "cancelled by the user";
  EXPECT_EQ(readFile(d("main\\1.txt")), "old");
  EXPECT_FALSE(pathExists(d("main\\2.txt")));
  EXPECT_EQ(logBody(), std::vector<std::string>{});
  EXPECT_EQ(tmpEntriesStartingWith("_mtwtmp."), std::vector<std::string>{});
}

class HeldOpen {
 public:
  explicit HeldOpen(const std::string& path)
      : h_(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr)) {}
  ~HeldOpen() {
    if (h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
  }
  bool ok() const { return h_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE h_;
};

std::string windowsFolder() {
  char b[MAX_PATH];
  UINT n = GetWindowsDirectoryA(b, MAX_PATH);
  return std::string(b, n) + "\\";
}

// A file that this test process holds open: Overwrite cannot delete it, so the new copy lands
// as "new" beside it, the restart renames are listed, no log line is written and the Complete
// page proposes a restart.
TEST_F(InstallTest, FileInUseIsReplacedAtRestart) {
  package(scriptFor({"\"%componentdir%\\app.exe\", \"x\"=1000"}), {{"%componentdir%\\app.exe", "new program"}});
  createFolderChain(d("main"));
  writeFile(d("main\\app.exe"), "running program");
  const std::string wininit = windowsFolder() + "wininit.ini";
  deleteFile(wininit);
  {
    HeldOpen held(d("main\\app.exe"));
    ASSERT_TRUE(held.ok());
    toSummary();
    ASSERT_TRUE(install());
    answerExists(d("main\\app.exe"), IDC_EXISTS_BTNOVERWRITE);
    ASSERT_TRUE(waitComplete());
  }
  EXPECT_EQ(SendMessageA(wizard->control(IDC_COMPLETE_RBRESTART), BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_EQ(SendMessageA(wizard->control(IDC_COMPLETE_RBNORESTART), BM_GETCHECK, 0, 0), BST_UNCHECKED);
  EXPECT_EQ(readFile(d("main\\app.exe")), "running program");
  EXPECT_EQ(readFile(d("main\\app.new")), "new program");
  EXPECT_EQ(logBody(), std::vector<std::string>{});
  std::string ini = readFile(wininit);
  char shortTarget[MAX_PATH];
  ASSERT_NE(GetShortPathNameA(d("main\\app.exe").c_str(), shortTarget, MAX_PATH), 0u);
  EXPECT_EQ(linesOf(ini), (std::vector<std::string>{"[Rename]", d("main\\app.old") + "=" + shortTarget,
                                                     std::string(shortTarget) + "=" + d("main\\app.new")}));
  deleteFile(wininit);
  // The delayed moves: the last two pairs of the system's list, the in-use file first.
  HKEY key;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSessionManager, 0, KEY_READ | KEY_SET_VALUE, &key), ERROR_SUCCESS);
  DWORD type = 0, size = 0;
  ASSERT_EQ(RegQueryValueExA(key, "PendingFileRenameOperations", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  std::string data(size, '\0');
  RegQueryValueExA(key, "PendingFileRenameOperations", nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size);
  RegDeleteValueA(key, "PendingFileRenameOperations");
  RegCloseKey(key);
  std::string lower = asciiLower(data);
  size_t first = lower.rfind(asciiLower("\\??\\" + d("main\\app.exe") + '\0'), lower.rfind(asciiLower(d("main\\app.new"))));
  ASSERT_NE(first, std::string::npos);
  EXPECT_NE(lower.find(asciiLower(d("main\\app.old")), first), std::string::npos);
  finish();
}

// An entry across two volumes whose second is missing: "Please insert the next disk." until the
// volume is there. A cancel confirmed at the background's close box while the request is shown
// ends the run when the request is answered: the entry's copied part went with the setup's
// temporary folder, so nothing of it is written.
TEST_F(InstallTest, NextDiskRequest) {
  for (bool cancel : {false, true}) {
    SCOPED_TRACE(cancel ? "cancelled" : "volume appears");
    removeFolderTree(dest);
    removeFolderTree(pkg);
    createFolder(pkg);
    std::string data = randomBytes(400000, 2);
    ArchiveWriterOptions options;
    options.volumeSize = 150000;
    package(scriptFor({"\"%componentdir%\\big.bin\", \"x\"=1000", "\"%componentdir%\\after.txt\", \"x\"=1000"}),
            {{"%componentdir%\\big.bin", data}, {"%componentdir%\\after.txt", "after"}}, options);
    ASSERT_GE(volumes.size(), 2u);
    std::string away = work / "away.bin";
    ASSERT_TRUE(MoveFileA(volumes[1].c_str(), away.c_str()));
    toSummary();
    HWND progress = install();
    ASSERT_TRUE(progress);
    MessageBoxInfo box = waitForMessageBox(process->pid(), kRunTimeout);
    ASSERT_TRUE(box.window);
    EXPECT_EQ(box.title, "Need disk");
    EXPECT_EQ(box.text, "Please insert the next disk.");
    EXPECT_EQ(box.buttons, (std::vector<int>{IDOK, IDCANCEL}));
    EXPECT_TRUE(box.hasIcon);
    EXPECT_EQ(box.owner, progress);
    // OK while the volume is still missing asks again.
    answerMessageBox(box, IDOK);
    ASSERT_TRUE(waitFor([&]() -> HWND { return IsWindow(box.window) ? nullptr : progress; }, kRunTimeout));
    box = waitForMessageBox(process->pid(), kRunTimeout);
    ASSERT_TRUE(box.window);
    EXPECT_EQ(box.text, "Please insert the next disk.");
    if (cancel) {
      HWND main = waitMain(*process);
      ASSERT_TRUE(main);
      postClose(main);
      HWND close = waitFor([&] { return findWindowWithControl(process->pid(), IDC_CLOSE_BTNYES); }, kRunTimeout);
      ASSERT_TRUE(close);
      click(findControl(close, IDC_CLOSE_BTNYES));
      ASSERT_TRUE(waitFor([&]() -> HWND { return isVisible(close) ? nullptr : close; }, kRunTimeout));
    }
    ASSERT_TRUE(MoveFileA(away.c_str(), volumes[1].c_str()));
    answerMessageBox(box, IDOK);
    if (cancel) {
      ASSERT_TRUE(process->waitForExit(kRunTimeout));
      EXPECT_FALSE(pathExists(d("main\\big.bin")));
      EXPECT_FALSE(pathExists(d("main\\after.txt")));
      EXPECT_EQ(logBody(), std::vector<std::string>{});
      EXPECT_EQ(tmpEntriesStartingWith("_mtwtmp."), std::vector<std::string>{});
    } else {
      ASSERT_TRUE(waitComplete());
      EXPECT_EQ(readFile(d("main\\big.bin")), data);
      EXPECT_EQ(logBody(), (std::vector<std::string>{d("main\\big.bin"), d("main\\after.txt")}));
      finish();
    }
    wizard.reset();
    process.reset();
  }
}

// count files of 16 KiB, f1000.bin and on, for the cancel cases.
void manyFiles(int count, std::vector<std::string>& entries, std::vector<std::pair<std::string, std::string>>& files) {
  for (int i = 0; i < count; ++i) {
    std::string name = "f" + toDecimal(1000 + i) + ".bin";
    entries.push_back("\"%componentdir%\\" + name + "\", \"x\"=1000");
    files.push_back({"%componentdir%\\" + name, randomBytes(16384, i)});
  }
}

// Cancel on the progress window while the files are copied, Yes in the confirmation: the file
// being copied is finished and logged, nothing after it is copied, the setup ends.
TEST_F(InstallTest, CancelButtonDuringTheFilePhase) {
  constexpr int kFiles = 1000;
  std::vector<std::string> entries;
  std::vector<std::pair<std::string, std::string>> files;
  manyFiles(kFiles, entries, files);
  package(scriptFor(entries), files);
  ASSERT_NO_FATAL_FAILURE(cancelOnceFilesAreWritten());
  EXPECT_EQ(process->exitCode(), 1602u) << "cancelled by the user";
  // The files copied are the first ones, each whole, each logged; the run stopped before the end.
  std::vector<std::string> copied;
  for (int i = 0; i < kFiles; ++i) {
    std::string path = d("main\\f" + toDecimal(1000 + i) + ".bin");
    if (!pathExists(path)) break;
    EXPECT_EQ(readFile(path), files[i].second) << path;
    copied.push_back(path);
  }
  EXPECT_GE(copied.size(), 1u);
  EXPECT_LT(copied.size(), static_cast<size_t>(kFiles));
  for (size_t i = copied.size(); i < static_cast<size_t>(kFiles); ++i)
    EXPECT_FALSE(pathExists(d("main\\f" + toDecimal(1000 + i) + ".bin")));
  EXPECT_EQ(logBody(), copied);
  EXPECT_EQ(tmpEntriesStartingWith("_mtwtmp."), std::vector<std::string>{});
}

// The same Cancel with Rollback=1: everything the run did is undone before the setup ends, the
// folders the Destination page made included; what was there before stays as it was.
TEST_F(InstallTest, CancelDuringTheFilePhaseWithRollbackLeavesTheMachineAsItWas) {
  constexpr int kFiles = 1000;
  std::vector<std::string> entries;
  std::vector<std::pair<std::string, std::string>> files;
  manyFiles(kFiles, entries, files);
  std::vector<std::string> lines = scriptFor(entries);
  lines.insert(lines.begin() + 1, "Rollback=1");
  package(lines, files);
  const std::string programs = work / "Program Files";
  createFolderChain(programs);
  writeFile(programs + "\\other.txt", "another product's");
  const std::vector<SnapshotPlace> places = machinePlaces(programs);
  const Snapshot before = takeSnapshot(places);

  ASSERT_NO_FATAL_FAILURE(cancelOnceFilesAreWritten());
  EXPECT_EQ(process->exitCode(), 1602u) << "cancelled by the user, and all of it undone";
  EXPECT_EQ(leftSince(before, places, true), std::vector<std::string>{});
  EXPECT_FALSE(pathExists(dest));
  EXPECT_EQ(tmpEntriesStartingWith("_mtwtmp."), std::vector<std::string>{});
}

// The run's error boxes as the user sees them; OK ends the setup.
TEST_F(InstallTest, ErrorBoxes) {
  struct Case {
    const char* name;
    bool damage;  // a damaged chunk; otherwise the data archive is missing
    const char* title;
    std::string text;
    std::vector<int> buttons;
  };
  const Case cases[] = {
      {"damaged chunk", true, "Error", "Data corruption error. Error Code 108.", {IDOK}},
      {"archive missing", false, "Error", "Archive file  not found. Try to restart the installation.", {IDOK, IDCANCEL}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    removeFolderTree(dest);
    removeFolderTree(pkg);
    createFolder(pkg);
    package(scriptFor({"\"%componentdir%\\a.bin\", \"x\"=1000"}), {{"%componentdir%\\a.bin", randomBytes(300000, 4)}});
    if (c.damage) {
      std::string bytes = readFile(pkg + "Data.iyz");
      bytes[bytes.size() - 100] ^= 0x5a;
      writeFile(pkg + "Data.iyz", bytes);
    } else {
      deleteFile(pkg + "Data.iyz");
    }
    toSummary();
    HWND progress = install();
    ASSERT_TRUE(progress);
    MessageBoxInfo box = waitForMessageBox(process->pid(), kRunTimeout);
    ASSERT_TRUE(box.window);
    EXPECT_EQ(box.title, c.title);
    EXPECT_EQ(box.text, c.text);
    EXPECT_EQ(box.buttons, c.buttons);
    EXPECT_TRUE(box.hasIcon);
    answerMessageBox(box, c.buttons.back());
    ASSERT_TRUE(process->waitForExit(kRunTimeout));
    EXPECT_EQ(logBody(), std::vector<std::string>{});
    EXPECT_EQ(tmpEntriesStartingWith("_mtwtmp."), std::vector<std::string>{});
    wizard.reset();
    process.reset();
  }
}

}  // namespace
}  // namespace tw::test
