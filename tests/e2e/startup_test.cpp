// The start-up through the real program: the quit switch, appended and loose packages, the
// trailer's tolerances, the extraction folder and the messages before the language table.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include "forms/control_ids.h"
#include "package/archive_writer.h"
#include "package/package_writer.h"
#include "setup_fixture.h"
#include "util/file_io.h"
#include "wizard_driver.h"

namespace tw::test {
namespace {

constexpr char kFatalText[] =
    "The files SETUP.IYZ and SETUP.IDX could not be found. These files are required to start the installation."
    "\r\n\nPlease obtain a new copy of the installation package.";
constexpr char kCorruptTail[] = ": SETUP.IYZ / SETUP.IDX corrupted. Please obtain a new copy of the installation package.";

const std::string kWelcomeScript = script({"[General]", "Appname=Hello Tool"});

class StartupTest : public SetupFixture {
 protected:
  void installAndLookAtTheExtraction(const std::string& exe, const std::string& product, const std::string& dest,
                                     bool dataCopied);
};

TEST_F(StartupTest, QuitEndsAtOnceWithoutWindowsOrFiles) {
  auto p = start(runtimePath(), {"/quit"});
  ASSERT_TRUE(p->waitForExit(kStartTimeout));
  EXPECT_EQ(p->exitCode(), 0u);
  EXPECT_TRUE(tmpEntries().empty());
}

TEST_F(StartupTest, UpperCaseQuitIsAnOrdinaryStartAndMissingFilesGiveTheFatalError) {
  // The runtime alone, without archives beside it.
  std::string exe = pkg + "setup.exe";
  ASSERT_TRUE(CopyFileA(runtimePath().c_str(), exe.c_str(), FALSE));
  auto p = start(exe, {"/QUIT"});
  MessageBoxInfo box = waitForMessageBox(p->pid(), kStartTimeout);
  ASSERT_TRUE(box.window);
  EXPECT_EQ(box.title, "Fatal Error");
  EXPECT_EQ(box.text, kFatalText);
  EXPECT_TRUE(box.hasIcon);
  EXPECT_NE(box.owner, nullptr);
  EXPECT_EQ(box.buttons, std::vector<int>{IDOK});
  EXPECT_FALSE(findWindowWithControl(p->pid(), IDC_MAIN_LBL));
  answerMessageBox(box, IDOK);
  ASSERT_TRUE(p->waitForExit(kStartTimeout));
  // No extraction window, no folder.
  EXPECT_TRUE(tmpEntries().empty());
}

TEST_F(StartupTest, AppendedPackageUnpacksIntoItsOwnNewFolderAndCancelYesRemovesEverything) {
  // A folder of the old fixed name is someone else's: it is neither used nor removed.
  ASSERT_TRUE(createFolder(tmp + "_qdstub.~"));
  PackageSpec spec;
  spec.script = kWelcomeScript;
  std::string exe = buildAppendedPackage(pkg, spec);
  auto p = start(exe);
  HWND wizard = waitWizard(*p);
  ASSERT_TRUE(wizard);
  EXPECT_EQ(windowText(findControl(wizard, IDC_WELCOME_LABEL2)),
            "Welcome to the Hello Tool Setup program. This program will install Hello Tool on your computer.");

  std::vector<std::string> stubs = tmpEntriesStartingWith("_qdstub.~");
  ASSERT_EQ(stubs.size(), 2u);
  std::string ours = stubs[0] == "_qdstub.~" ? stubs[1] : stubs[0];
  EXPECT_GE(ours.size(), std::string("_qdstub.~").size() + 8);
  EXPECT_TRUE(fileExists(tmp + ours + "\\setup.idx"));
  EXPECT_TRUE(fileExists(tmp + ours + "\\setup.iyz"));
  EXPECT_TRUE(folderExists(tmp + "_mtwtmp.000"));
  EXPECT_TRUE(fileExists(tmp + "_mtwtmp.000\\Setup.mtw"));

  click(findControl(wizard, IDC_WIZARD_BTNCANCEL));
  HWND close = waitFor([&] { return findWindowWithControl(p->pid(), IDC_CLOSE_BTNYES); }, kStartTimeout);
  ASSERT_TRUE(close);
  EXPECT_EQ(windowText(close), "Cancel Setup");
  click(findControl(close, IDC_CLOSE_BTNYES));
  ASSERT_TRUE(p->waitForExit(kStartTimeout));
  EXPECT_EQ(tmpEntries(), std::vector<std::string>{"_qdstub.~"});
}

// A package with a data archive of one file, appended to the runtime in folder: its path.
std::string buildPackageWithData(const std::string& folder, const std::string& product) {
  std::string parts = folder + "parts\\";
  createFolderChain(parts);
  PackageSpec spec;
  spec.script = script({"[General]", "Appname=Data Tool", "AskForStartmenu=0", "Dw01=1", "[Files]", "Components=1",
                        "C1=One", "[One]", "defaultdir=%appfolder%", "\"%componentdir%\\one.bin\", \"one.bin\"=1000"});
  spec.entries["unmtw32.ex_"] = "MZ uninstaller";
  writeSetupArchive(parts, spec);
  ArchiveWriter data(parts + "data.idx", parts);
  // Entries are named by the first field of their file entry, as written.
  data.addBytes("%componentdir%\\one.bin", product, 0);
  data.finish();
  std::string out = folder + "setup.exe";
  PackageWriter writer(out, runtimePath());
  for (const char* name : {"setup.idx", "setup.iyz", "data.idx", "data.iyz"}) writer.addFile(name, parts + name);
  writer.finish();
  removeFolderTree(parts);
  return out;
}

// Starts the package, looks into its extraction folder at the Welcome page (the data file is
// there only when dataCopied) and installs into dest, which must then hold the product.
void StartupTest::installAndLookAtTheExtraction(const std::string& exe, const std::string& product,
                                                const std::string& dest, bool dataCopied) {
  auto p = start(exe);
  HWND w = waitWizard(*p);
  ASSERT_TRUE(w);
  WizardDriver wizard(w);
  ASSERT_TRUE(wizard.waitPage("Welcome"));
  std::vector<std::string> stubs = tmpEntriesStartingWith("_qdstub.~");
  ASSERT_EQ(stubs.size(), 1u);
  const std::string extraction = tmp + stubs[0] + "\\";
  EXPECT_TRUE(fileExists(extraction + "setup.iyz"));
  EXPECT_TRUE(fileExists(extraction + "data.idx"));
  EXPECT_EQ(fileExists(extraction + "data.iyz"), dataCopied);
  ASSERT_TRUE(wizard.next("Destination"));
  setText(wizard.control(IDC_DEST_EDTDEST), dest);
  ASSERT_TRUE(wizard.next("Summary"));
  click(wizard.control(IDC_WIZARD_BTNNEXT));
  // No question on the way: a box would name what went wrong.
  const DWORD start = GetTickCount();
  while (wizard.currentPage() != "Complete" && GetTickCount() - start < 60000) {
    MessageBoxInfo box = waitForMessageBox(p->pid(), 50);
    if (!box.window) continue;
    ADD_FAILURE() << box.title << ": " << box.text;
    answerMessageBox(box, box.buttons.front());
  }
  ASSERT_EQ(wizard.currentPage(), "Complete");
  EXPECT_TRUE(readWholeFile(dest + "\\one.bin") == product);
  click(wizard.control(IDC_WIZARD_BTNNEXT));
  ASSERT_TRUE(p->waitForExit(kStartTimeout));
  EXPECT_TRUE(tmpEntriesStartingWith("_qdstub.~").empty());
}

std::string productBytes() {
  std::string s;
  for (unsigned i = 0; i < 300000; ++i) s += static_cast<char>('a' + i * 7919u % 26);
  return s;
}

TEST_F(StartupTest, TheDataArchiveIsReadWhereItLiesInThePackage) {
  const std::string product = productBytes();
  installAndLookAtTheExtraction(buildPackageWithData(pkg, product), product, work / "installed", false);
}

// A package on a disk that may be changed for the next one before its data is read: its data
// file is copied with the control files. R: is a floppy drive (the group's drive type).
class StartupFromRemovableDiskTest : public StartupTest {};

TEST_F(StartupFromRemovableDiskTest, TheDataArchiveIsCopiedToo) {
  if (!folderExists("R:\\")) GTEST_SKIP() << "no drive R: (the StartupRemovable group maps it)";
  const std::string product = productBytes();
  const std::string exe = buildPackageWithData(pkg, product);
  ASSERT_TRUE(CopyFileA(exe.c_str(), "R:\\setup.exe", FALSE));
  installAndLookAtTheExtraction("R:\\setup.exe", product, work / "installed", true);
  deleteFile("R:\\setup.exe");
}

TEST_F(StartupTest, LoosePackageRunsFromItsOwnFolderWithoutExtraction) {
  PackageSpec spec;
  spec.script = kWelcomeScript;
  std::string exe = buildLoosePackage(pkg, spec);
  auto p = start(exe);
  ASSERT_TRUE(waitWizard(*p));
  EXPECT_TRUE(tmpEntriesStartingWith("_qdstub.~").empty());
  EXPECT_EQ(tmpEntriesStartingWith("_mtwtmp."), std::vector<std::string>{"_mtwtmp.000"});
  p->kill();
}

TEST_F(StartupTest, BytesAfterTheTrailerAreTolerated) {
  PackageSpec spec;
  spec.script = kWelcomeScript;
  std::string exe = buildAppendedPackage(pkg, spec);
  {
    File f = File::open(exe, OpenMode::Update);
    f.seekToEnd();
    f.write(std::string(5000, '\x5A'));
    f.close();
  }
  auto p = start(exe);
  ASSERT_TRUE(waitWizard(*p));
  EXPECT_EQ(tmpEntriesStartingWith("_qdstub.~").size(), 1u);
  p->kill();
}

// Changes the byte at distance `fromEnd` before the end of the file.
void patchFromEnd(const std::string& path, uint64_t fromEnd, char value) {
  File f = File::open(path, OpenMode::Update);
  f.seek(f.size() - fromEnd);
  f.write(&value, 1);
  f.close();
}

TEST_F(StartupTest, ADifferentVersionTagIsLooseModeSilently) {
  std::string exe = buildAppendedPackage(pkg, PackageSpec{});
  patchFromEnd(exe, 32 + 1, '2');  // "MTW231" becomes "MTW232"
  auto p = start(exe);
  MessageBoxInfo box = waitForMessageBox(p->pid(), kStartTimeout);
  ASSERT_TRUE(box.window);
  EXPECT_EQ(box.title, "Fatal Error");  // no "Error: Data corrupt." before it
  answerMessageBox(box, IDOK);
  ASSERT_TRUE(p->waitForExit(kStartTimeout));
  EXPECT_TRUE(tmpEntriesStartingWith("_qdstub.~").empty());
}

TEST_F(StartupTest, ADamagedTrailerSaysDataCorruptThenMissesTheControlFiles) {
  std::string exe = buildAppendedPackage(pkg, PackageSpec{});
  // The last record's size field: 0xFF in its top byte points far past the file's end.
  patchFromEnd(exe, 32 + 6 + 4 + 1, '\xFF');
  auto p = start(exe);
  MessageBoxInfo corrupt = waitForMessageBox(p->pid(), kStartTimeout);
  ASSERT_TRUE(corrupt.window);
  EXPECT_EQ(corrupt.text, "Error: Data corrupt.");
  EXPECT_EQ(corrupt.title, "");
  EXPECT_FALSE(corrupt.hasIcon);
  EXPECT_EQ(corrupt.owner, nullptr);
  answerMessageBox(corrupt, IDOK);
  waitFor([&]() -> HWND { return IsWindow(corrupt.window) ? nullptr : corrupt.window; }, kStartTimeout);
  MessageBoxInfo fatal = waitForMessageBox(p->pid(), kStartTimeout);
  ASSERT_TRUE(fatal.window);
  EXPECT_EQ(fatal.title, "Fatal Error");
  answerMessageBox(fatal, IDOK);
  ASSERT_TRUE(p->waitForExit(kStartTimeout));
}

TEST_F(StartupTest, TheExtractionWindowShowsWhileUnpackingAndIsHiddenAfterwards) {
  PackageSpec spec;
  spec.script = kWelcomeScript;
  spec.compressionLevel = 0;
  // Enough stored bytes that the unpacking can be watched.
  std::string noise(96u << 20, '\0');
  uint32_t x = 12345;
  for (char& c : noise) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<char>(x);
  }
  spec.entries["blob"] = noise;
  auto p = start(buildAppendedPackage(pkg, spec));
  // Only calls that need no answer from the busy thread look at it, as often as possible: the
  // unpacking takes a fraction of a second.
  HWND window = nullptr;
  RgbImage shot;
  for (DWORD begin = GetTickCount(); !window && GetTickCount() - begin < kStartTimeout;) {
    for (HWND w : topLevelWindows(p->pid())) {
      if (findControl(w, IDC_TMP_PRGBAR)) {
        window = w;
        shot = screenshot(w);
      }
    }
    if (!window) Sleep(1);
  }
  ASSERT_TRUE(window);
  // The first look may come before the window reaches the screen: look again while it is up,
  // keeping the last picture taken while it was.
  auto painted = [](const RgbImage& img) {
    for (size_t i = 0; i < img.pixels.size(); ++i) {
      if (img.pixels[i] != 0) return true;
    }
    return false;
  };
  while (isVisible(window)) {
    RgbImage again = screenshot(window);
    if (isVisible(window) && painted(again)) shot = again;
    Sleep(20);
  }
  EXPECT_TRUE(painted(shot));
  save(shot, "tmp-unpacking.png");
  RECT r = windowRect(window);
  EXPECT_EQ(r.right - r.left, 300);
  EXPECT_EQ(r.bottom - r.top, 91);
  EXPECT_EQ(r.left, (GetSystemMetrics(SM_CXSCREEN) - 300) / 2);
  EXPECT_NE(GetWindowLongA(window, GWL_STYLE) & WS_CAPTION, WS_CAPTION);
  char label[128] = {};
  GetWindowTextA(findControl(window, IDC_TMP_LABEL1), label, sizeof label);
  EXPECT_STREQ(label, "Please wait while setup is extracting temporary files...");
  ASSERT_TRUE(waitWizard(*p));
  EXPECT_FALSE(isVisible(window));
  // The last file copied was the data file: its bar ends at its whole MiB.
  HWND bar = findControl(window, IDC_TMP_PRGBAR);
  DWORD_PTR position = 0, maximum = 0;
  SendMessageTimeoutA(bar, PBM_GETPOS, 0, 0, SMTO_ABORTIFHUNG, 5000, &position);
  SendMessageTimeoutA(bar, PBM_GETRANGE, FALSE, 0, SMTO_ABORTIFHUNG, 5000, &maximum);
  uint64_t dataSize = 0;
  for (const FolderEntry& e : listFolder(tmp)) {
    if (e.name.compare(0, 9, "_qdstub.~") == 0) dataSize = File::open(tmp + e.name + "\\setup.iyz", OpenMode::Read).size();
  }
  EXPECT_EQ(maximum, dataSize >> 20);
  EXPECT_EQ(position, dataSize >> 20);
  p->kill();
}

struct ControlFileCase {
  const char* name;
  bool hasScript;
  bool hasLanguage;
  const char* expected;
};

class ControlFileTest : public SetupFixture, public ::testing::WithParamInterface<ControlFileCase> {};

TEST_P(ControlFileTest, AMissingEntryEndsTheSetupWithItsFixedMessage) {
  const ControlFileCase& c = GetParam();
  PackageSpec spec;
  if (!c.hasScript) spec.script.reset();
  if (!c.hasLanguage) spec.language.reset();
  auto p = start(buildAppendedPackage(pkg, spec));
  MessageBoxInfo box = waitForMessageBox(p->pid(), kStartTimeout);
  ASSERT_TRUE(box.window);
  EXPECT_EQ(box.text, std::string(c.expected) + kCorruptTail);
  EXPECT_EQ(box.title, "");
  EXPECT_FALSE(box.hasIcon);
  EXPECT_EQ(box.owner, nullptr);
  answerMessageBox(box, IDOK);
  ASSERT_TRUE(p->waitForExit(kStartTimeout));
  // The setup ends without CloseDown: its folders stay.
  EXPECT_EQ(tmpEntriesStartingWith("_mtwtmp.").size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Entries, ControlFileTest,
                         ::testing::Values(ControlFileCase{"NoScript", false, true, "Error 09-7"},
                                           ControlFileCase{"NoLanguage", true, false, "Error 10-7"}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(StartupTest, ANameHeldBySomeoneElseIsPassedOverAndASecondSetupIsTurnedAway) {
  // A file of the first name (not a folder, yet not free either) and a folder of the second.
  writeFile(tmp + "_mtwtmp.000", "planted");
  ASSERT_TRUE(createFolderChain(tmp + "_mtwtmp.001"));
  writeFile(tmp + "_mtwtmp.001\\theirs.txt", "theirs");
  PackageSpec spec;
  spec.script = kWelcomeScript;
  std::string exe = buildAppendedPackage(pkg, spec);
  auto first = start(exe);
  ASSERT_TRUE(waitWizard(*first));
  EXPECT_TRUE(folderExists(tmp + "_mtwtmp.002"));
  EXPECT_EQ(readFile(tmp + "_mtwtmp.000"), "planted");
  EXPECT_EQ(readFile(tmp + "_mtwtmp.001\\theirs.txt"), "theirs");

  // While the first runs, a second one says so and ends before it unpacks anything.
  auto second = start(exe);
  MessageBoxInfo box = waitForMessageBox(second->pid(), kStartTimeout);
  ASSERT_TRUE(box.window);
  EXPECT_EQ(box.text, "Another setup is running on this computer. Please let it finish, then start this setup again.");
  EXPECT_EQ(box.title, "Setup");
  answerMessageBox(box, IDOK);
  ASSERT_TRUE(second->waitForExit(kStartTimeout));
  EXPECT_EQ(second->exitCode(), 1618u);
  EXPECT_EQ(tmpEntriesStartingWith("_qdstub.~").size(), 1u);
  EXPECT_FALSE(folderExists(tmp + "_mtwtmp.003"));
  first->kill();
}

}  // namespace
}  // namespace tw::test
