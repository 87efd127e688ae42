// A package with English and German tables, built by twpack.exe, started where the user's UI
// language is German (the group runs with a German locale): the wizard speaks German, installs,
// and the uninstaller it leaves speaks German too; /LANG=en brings English back, and a /LANG the
// package cannot serve is a bad command line.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "forms/control_ids.h"
#include "hello_walk.h"
#include "install/deployment_log.h"
#include "install/exit_codes.h"
#include "setup_fixture.h"
#include "util/file_io.h"
#include "util/path.h"
#include "wizard_driver.h"

namespace tw::test {
namespace {

// Each test drives real processes from outside: buildPackage writes a small project and has
// twpack.exe pack it, startWizard launches the result and waits for its Welcome page, and the
// checks then read window texts, exit codes and files on disk. The setup under test lives in the
// fixture's process and wizard members, so the wizard helpers work only after startWizard has
// succeeded. Uninstallers, twpack and the silent runs are held in local SetupProcess objects
// instead. German texts are compared as Windows-1252 bytes.
constexpr DWORD kRunTimeout = 60000;
// The last part of the key is the Appname that buildPackage writes into the script; the two must
// change together.
constexpr char kUninstallEntry[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Gruss";

// Copies the folder tree from into to (made first).
void copyTree(const std::string& from, const std::string& to) {
  // CopyFileA does not create missing folders, so each level makes its own before copying into it.
  // Empty subfolders are reproduced this way too.
  createFolderChain(to);
  for (const FolderEntry& e : listFolder(from)) {
    // A failed ASSERT_TRUE returns from the current call only: outer levels of the recursion carry
    // on with their next entry, though the test is already marked as failed.
    if (e.isFolder)
      copyTree(from + "\\" + e.name, to + "\\" + e.name);
    else
      ASSERT_TRUE(CopyFileA((from + "\\" + e.name).c_str(), (to + "\\" + e.name).c_str(), FALSE)) << e.name;
  }
}

std::string shippedTable(const std::string& name) {
  // TW_SOURCE_DIR has to be a string literal, because the compiler joins it to the literal that
  // follows before name is appended.
  return readWholeFile(hostPath(TW_SOURCE_DIR "/data/languages/" + name + ".lng"));
}

class LanguagesTest : public SetupFixture {
 protected:
  void SetUp() override {
    SetupFixture::SetUp();
    // Clears what an interrupted earlier run may have left. The result is ignored because the key
    // is normally absent.
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, kUninstallEntry);
    // The group's locale is German, as a German user's system is.
    ASSERT_EQ(PRIMARYLANGID(GetUserDefaultUILanguage()), LANG_GERMAN);
    // The expected texts spell umlauts as single 1252 bytes, such as \xF6 for ö. Under another
    // ANSI code page the A functions would return different bytes and the comparisons would fail
    // for no real reason.
    ASSERT_EQ(GetACP(), 1252u);
  }
  // Runs after a failed assertion as well, when the setup may still be on screen, or may never
  // have been started, hence the null check.
  void TearDown() override {
    wizard.reset();
    if (process) process->kill();
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, kUninstallEntry);
  }

  // The project in work\project, packed by twpack.exe as the author would.
  std::string buildPackage(const std::string& languages) {
    const std::string project = work / "project";
    createFolderChain(project);
    writeFile(project + "\\gruss.txt", "Hallo!\r\n");
    writeFile(project + "\\gruss.mtw",
              script({"[General]", "Appname=Gruss", "SetupLanguages=" + languages, "AskForStartmenu=0", "Dw01=1",
                      "[Files]", "DefaultFolder=" + dest, "Components=1", "C1=Main", "[Main]",
                      "defaultdir=%appfolder%", "\"%componentdir%\\gruss.txt\", \"gruss.txt\"=1000"}));
    const std::string out = pkg + "Gruss-setup.exe";
    // The stub handed to twpack is the runtime under test, so the package runs the current build.
    SetupProcess twpack(hostPath(TW_TWPACK_EXE), {"build", project + "\\gruss.mtw", "-o", out, "--stub", runtimePath()},
                        "");
    // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that returns
    // a value. The path is therefore returned even when packing failed.
    EXPECT_TRUE(twpack.waitForExit(120000));
    EXPECT_EQ(twpack.exitCode(), 0u);
    return out;
  }
  void startWizard(const std::string& exe, const std::vector<std::string>& args = {}) {
    // Stored in the member before any assertion can return, so TearDown can end the process
    // whatever fails next.
    process = start(exe, args);
    HWND w = waitWizard(*process);
    ASSERT_TRUE(w);
    wizard = std::make_unique<WizardDriver>(w);
    ASSERT_TRUE(wizard->waitPage("Welcome"));
  }
  std::string welcome() const { return windowText(findControl(wizard->page("Welcome"), IDC_WELCOME_LABEL2)); }

  // Initialized from the base class's work, which is constructed earlier. The same path becomes
  // DefaultFolder in the script and the place where the tests look for installed files.
  std::string dest = work / "Programme\\Gruss";
  std::unique_ptr<SetupProcess> process;
  std::unique_ptr<WizardDriver> wizard;
};

TEST_F(LanguagesTest, AGermanUserIsWelcomedInGermanAndTheUninstallerSpeaksGermanToo) {
  // English stands first in the list, so a German wizard shows that the user's UI language decided
  // and not the order of the tables.
  startWizard(buildPackage("en,de"));
  EXPECT_EQ(welcome(), "Willkommen beim Setup von Gruss. Dieses Programm installiert Gruss auf Ihrem Computer.");
  EXPECT_EQ(wizard->text(IDC_WIZARD_BTNNEXT), "&Weiter >");
  EXPECT_EQ(wizard->text(IDC_WIZARD_BTNCANCEL), "&Abbrechen");
  // Waits until the window has settled, so that the screenshot does not catch a half-painted page.
  ASSERT_TRUE(waitIdle(wizard->window(), 5000));
  save(screenshot(wizard->window()), "languages-de-welcome.png");

  // Every page of the walk in German, as the user sees it.
  ASSERT_TRUE(wizard->next("Destination"));
  EXPECT_EQ(windowText(findControl(wizard->page("Destination"), IDC_DEST_LABEL19)), "Zielordner");
  ASSERT_TRUE(waitIdle(wizard->window(), 5000));
  save(screenshot(wizard->window()), "languages-de-destination.png");
  ASSERT_TRUE(wizard->next("Summary"));
  EXPECT_EQ(windowText(findControl(wizard->page("Summary"), IDC_SUMMARY_LABEL41)), "Kopieren der Dateien starten");
  ASSERT_TRUE(waitIdle(wizard->window(), 5000));
  save(screenshot(wizard->window()), "languages-de-summary.png");
  // The files are copied between these two pages, so the wait for Complete gets the full 60
  // seconds of kRunTimeout.
  click(wizard->control(IDC_WIZARD_BTNNEXT));
  ASSERT_TRUE(wizard->waitPage("Complete", kRunTimeout));
  EXPECT_EQ(windowText(findControl(wizard->page("Complete"), IDC_COMPLETE_LABEL46)), "Setup abgeschlossen");
  EXPECT_EQ(wizard->text(IDC_WIZARD_BTNNEXT), "&Fertig stellen");
  save(screenshot(wizard->window()), "languages-de-complete.png");
  click(wizard->control(IDC_WIZARD_BTNNEXT));
  ASSERT_TRUE(process->waitForExit(kRunTimeout));
  EXPECT_EQ(process->exitCode(), 0u);
  EXPECT_EQ(readWholeFile(dest + "\\gruss.txt"), "Hallo!\r\n");
  // The table the setup showed lies beside the log, for the uninstaller.
  EXPECT_EQ(readWholeFile(dest + "\\uninstall.lng"), shippedTable("German"));

  char windows[MAX_PATH];
  ASSERT_GT(GetWindowsDirectoryA(windows, MAX_PATH), 0u);
  SetupProcess uninstaller(std::string(windows) + "\\unmarlowen.exe", {dest + "\\uninstall.uni"}, "");
  MessageBoxInfo box = waitForMessageBox(uninstaller.pid(), kRunTimeout);
  ASSERT_TRUE(box.window);
  EXPECT_EQ(box.title, "Gruss deinstallieren");
  // The literal is split after \xF6 because the next letter, c, is itself a hex digit: unsplit,
  // the escape would be read as \xF6c, which does not fit a char.
  EXPECT_EQ(box.text, "M\xF6""chten Sie Gruss mit allen Komponenten entfernen?");
  save(screenshot(box.window), "languages-de-uninstall-question.png");
  answerMessageBox(box, IDYES);
  // Finding the memo is not enough: the poll yields null until the OK button is visible as well,
  // and only then are the report's texts read.
  HWND report = waitFor(
      [&]() -> HWND {
        HWND w = findWindowWithControl(uninstaller.pid(), IDC_UNREPORT_MEMO);
        return w && isVisible(findControl(w, IDC_UNREPORT_BTNOK)) ? w : nullptr;
      },
      kRunTimeout);
  ASSERT_TRUE(report);
  const std::string headline = windowText(findControl(report, IDC_UNREPORT_LABEL));
  const std::string details = windowText(findControl(report, IDC_UNREPORT_MEMO));
  // rfind with position 0 can match only at the very start, so this is a prefix test; text after
  // the first sentence is allowed.
  EXPECT_EQ(headline.rfind("Gruss wurde von Ihrem Computer entfernt.", 0), 0u) << headline << "\n" << details;
  // The one file is gruss.txt. Including the line end keeps a count such as 10 from matching.
  EXPECT_NE(details.find("Entfernte Dateien: 1\r\n"), std::string::npos) << details;
  EXPECT_NE(details.find("Das Deinstallationsprotokoll wurde entfernt."), std::string::npos) << details;
  ASSERT_TRUE(waitIdle(report, 5000));
  save(screenshot(report), "languages-de-uninstall-report.png");
  click(findControl(report, IDC_UNREPORT_BTNOK));
  ASSERT_TRUE(uninstaller.waitForExit(kRunTimeout));
  EXPECT_EQ(uninstaller.exitCode(), 0u);
  // The language table went with the log, and so the folder.
  EXPECT_FALSE(fileExists(dest + "\\uninstall.lng"));
  EXPECT_FALSE(folderExists(dest));
}

// SetUp has already asserted a German UI language, and the same "en,de" package greets that user
// in German without the switch, so the English texts here come from /LANG. The wizard is left open
// and TearDown ends it.
TEST_F(LanguagesTest, LangChoosesEnglishForTheGermanUser) {
  startWizard(buildPackage("en,de"), {"/LANG=en"});
  EXPECT_EQ(welcome(), "Welcome to the Gruss Setup program. This program will install Gruss on your computer.");
  EXPECT_EQ(wizard->text(IDC_WIZARD_BTNNEXT), "&Next >");
  ASSERT_TRUE(waitIdle(wizard->window(), 5000));
  save(screenshot(wizard->window()), "languages-en-welcome.png");
}

// With "fr,en" there is no match for German, and the fallback is the first table listed, French,
// even though English is also present.
TEST_F(LanguagesTest, WithoutAGermanTableTheFirstIsShown) {
  startWizard(buildPackage("fr,en"));
  EXPECT_EQ(welcome(), "Bienvenue dans le programme d'installation de Gruss. Ce programme va installer Gruss sur votre ordinateur.");
}

// The example product with English and German, every page of its wizard walked in German and
// saved; its own uninstaller removes it again, quietly.
TEST_F(LanguagesTest, HelloWalksInGerman) {
  const std::string project = work / "hello";
  // Works on a copy because the script is edited below; the staged product must stay unchanged for
  // its other users.
  copyTree(hostPath(TW_HELLO_STAGE), project);
  std::string text = readWholeFile(project + "\\hello.mtw");
  // The search includes the line end so that only the complete value matches, while the
  // replacement covers just the 21 characters before it and leaves the line end in place. The
  // assertion matters: replace with npos as its position would throw.
  const size_t at = text.find("SetupLanguage=English\r\n");
  ASSERT_NE(at, std::string::npos);
  text.replace(at, std::strlen("SetupLanguage=English"), "SetupLanguages=en,de");
  writeFile(project + "\\hello.mtw", text);
  const std::string exe = pkg + "Hello-setup.exe";
  {
    SetupProcess twpack(hostPath(TW_TWPACK_EXE), {"build", project + "\\hello.mtw", "-o", exe, "--stub", runtimePath()},
                        "");
    ASSERT_TRUE(twpack.waitForExit(120000));
    ASSERT_EQ(twpack.exitCode(), 0u);
  }
  process = start(exe);
  WalkChoices choices;
  choices.destination = work / "Programme\\Hello";
  const std::string shots = hostPath(TW_SCREENSHOT_DIR) + "\\";
  createFolderChain(shots);
  WalkResult walk = walkWizard(*process, choices, shots, "languages-hello-de");
  ASSERT_EQ(walk.error, "");
  // Nine of the ten pages; Welcome is checked by its text further down. The loop passes over pages
  // without an entry here, and would not notice one that the walk never reached, which is why the
  // page count is checked too.
  const std::map<std::string, std::string> headings = {
      {"License", "Lizenzvertrag"}, {"Readme", "Wichtige Informationen"}, {"Userinfo", "Benutzerinformationen"},
      {"Destination", "Zielordner"}, {"Setuptype", "Setup-Art"}, {"Customsetup", "Komponenten ausw\xE4hlen"},
      {"Startmenu", "Startmen\xFC-Eintr\xE4ge"}, {"Summary", "Kopieren der Dateien starten"},
      {"Complete", "Setup abgeschlossen"}};
  for (const WalkPage& page : walk.pages) {
    auto it = headings.find(page.name);
    if (it != headings.end()) {
      EXPECT_EQ(page.heading, it->second) << page.name;
    }
  }
  EXPECT_EQ(walk.pages.size(), 10u);
  EXPECT_EQ(walk.texts["Welcome"].rfind("Willkommen beim Setup von Hello.", 0), 0u) << walk.texts["Welcome"];

  char windows[MAX_PATH];
  ASSERT_GT(GetWindowsDirectoryA(windows, MAX_PATH), 0u);
  // With /S there is no question to answer and no report to close, so waiting for the exit is
  // enough.
  SetupProcess uninstaller(std::string(windows) + "\\unmarlowen.exe", {"/S", choices.destination + "\\uninstall.uni"}, "");
  ASSERT_TRUE(uninstaller.waitForExit(kRunTimeout));
  EXPECT_EQ(uninstaller.exitCode(), 0u);
  EXPECT_FALSE(fileExists(choices.destination + "\\uninstall.lng"));
}

// An unknown code, and a language the package does not carry: 1639, nothing installed, the
// log naming the switch.
TEST_F(LanguagesTest, ALangThePackageCannotServeIsABadCommandLine) {
  const std::string exe = buildPackage("en,de");
  struct Case {
    const char* lang;
    const char* says;
  };
  // Both cases end with the same exit code, so only the logged message tells an unknown code from
  // a known one that the package lacks.
  for (const Case& c : {Case{"xx", "\"xx\" is not a language code"}, Case{"fr", "this setup has no fr texts (it has en, de)"}}) {
    SCOPED_TRACE(c.lang);
    // One log per case, so that text written by the first run cannot satisfy the checks of the
    // second.
    const std::string log = work / (std::string("lang-") + c.lang + ".log");
    SetupProcess p(exe, {"/VERYSILENT", std::string("/LANG=") + c.lang, "/LOG=" + log}, tmp);
    ASSERT_TRUE(p.waitForExit(kRunTimeout));
    EXPECT_EQ(p.exitCode(), static_cast<DWORD>(exitCodeValue(ExitCode::BadCommandLine)));
    const std::string text = readWholeFile(log);
    // The tabs at both ends make this match whole neighbouring fields of one log line, not
    // fragments scattered over the file.
    EXPECT_NE(text.find("\tsetup\tcheck-command-line\t/LANG\tfailed\t"), std::string::npos) << text;
    EXPECT_NE(text.find(c.says), std::string::npos) << text;
    EXPECT_FALSE(folderExists(dest));
    EXPECT_EQ(tmpEntriesStartingWith("_mtwtmp."), std::vector<std::string>{});
  }
}

// The same through the wizard's start: told in a box, and the run's folders go.
TEST_F(LanguagesTest, ALangThePackageLacksIsToldInABoxWhenInteractive) {
  // Uses start directly: the box appears in place of the wizard, so startWizard would wait for a
  // window that does not come.
  process = start(buildPackage("en,de"), {"/LANG=es"});
  MessageBoxInfo box = waitForMessageBox(process->pid(), kRunTimeout);
  ASSERT_TRUE(box.window);
  EXPECT_EQ(box.title, "Setup");
  EXPECT_EQ(box.text, "/LANG: this setup has no es texts (it has en, de)");
  answerMessageBox(box, IDOK);
  ASSERT_TRUE(process->waitForExit(kRunTimeout));
  EXPECT_EQ(process->exitCode(), static_cast<DWORD>(exitCodeValue(ExitCode::BadCommandLine)));
  EXPECT_EQ(tmpEntriesStartingWith("_mtwtmp."), std::vector<std::string>{});
  EXPECT_EQ(tmpEntriesStartingWith("_qdstub.~"), std::vector<std::string>{});
}

}  // namespace
}  // namespace tw::test
