// install_package PACKAGE TEMP-FOLDER DESTINATION SCREENSHOT-PREFIX: the demo's user installing
// the example product over an installation in DESTINATION. Prints the installed files and the
// uninstall log found there, removes two of those files, then walks the wizard from Welcome to
// Summary (licence Yes, a user name, the destination typed in, Yes to the existing folder) and
// presses Next: the two files are copied again, and the question about the next, existing file
// holds the run part-way, so the moving progress window can be photographed; Overwrite All
// answers it, and once the Complete page shows, Finish ends the setup.
#include <windows.h>

#include <cstdio>
#include <string>

#include "controls/new_gauge.h"
#include "forms/control_ids.h"
#include "gui_driver.h"
#include "test_package.h"
#include "util/file_io.h"
#include "wizard_driver.h"

using namespace tw;
using namespace tw::test;

namespace {

constexpr DWORD kTimeout = 60000;

std::string windowsPath(const std::string& p) { return !p.empty() && p[0] == '/' ? hostPath(p) : p; }

int fail(const char* what) {
  std::printf("install_package: %s\n", what);
  return 1;
}

LRESULT gaugeValue(HWND gauge, UINT msg) {
  DWORD_PTR r = 0;
  return SendMessageTimeoutA(gauge, msg, 0, 0, SMTO_ABORTIFHUNG, 5000, &r) ? static_cast<LRESULT>(r) : -1;
}

void listTree(const std::string& folder, const std::string& shown) {
  for (const FolderEntry& e : listFolder(folder)) {
    if (e.isFolder) {
      std::printf("  %s%s\\\n", shown.c_str(), e.name.c_str());
      listTree(folder + e.name + "\\", shown + e.name + "\\");
    } else {
      std::printf("  %s%s\n", shown.c_str(), e.name.c_str());
    }
  }
}

// The run over the installation; returns 0 when it reached the Complete page and ended with
// Finish.
int installAgain(const std::string& package, const std::string& tmp, const std::string& dest,
                 const std::string& shots) {
  SetupProcess p(package, {}, tmp);
  HWND w = waitFor([&] { return findWindowWithControl(p.pid(), IDC_WIZARD_BTNNEXT); }, kTimeout);
  if (!w) return fail("the wizard did not appear");
  WizardDriver wizard(w);
  if (!wizard.waitPage("Welcome")) return fail("no Welcome page");
  if (!wizard.next("License") || !wizard.next("Readme") || !wizard.next("Userinfo")) return fail("no user page");
  setText(wizard.control(IDC_USERINFO_EDTN), "Demo User");
  if (!wizard.next("Destination")) return fail("no Destination page");
  setText(wizard.control(IDC_DEST_EDTDEST), dest);
  click(wizard.control(IDC_WIZARD_BTNNEXT));
  // The folder exists: install into it all the same.
  MessageBoxInfo box = waitForMessageBox(p.pid(), kTimeout);
  if (!box.window) return fail("no question about the existing folder");
  answerMessageBox(box, IDYES);
  if (!wizard.waitPage("Setuptype") || !wizard.next("Startmenu") || !wizard.next("Summary"))
    return fail("the wizard did not reach the Summary page");
  click(wizard.control(IDC_WIZARD_BTNNEXT));
  HWND progress = waitFor([&] { return findWindowWithControl(p.pid(), IDC_PROGRESS_PRG); }, kTimeout);
  if (!progress) return fail("the progress window did not appear");
  std::printf("Next on the Summary page shows the progress window \"%s\".\n", windowText(progress).c_str());
  // A message on the way (the example's package carries no uninstaller) is acknowledged.
  HWND exists = nullptr;
  for (int messages = 0; !exists && messages < 5; ++messages) {
    HWND seen = waitFor(
        [&]() -> HWND {
          if (HWND e = findWindowWithControl(p.pid(), IDC_EXISTS_BTNOVERWRITEALL)) return e;
          return waitForMessageBox(p.pid(), 0).window;
        },
        kTimeout);
    if (!seen) break;
    if (findControl(seen, IDC_EXISTS_BTNOVERWRITEALL)) {
      exists = seen;
    } else {
      MessageBoxInfo message = waitForMessageBox(p.pid(), kTimeout);
      std::string text = message.text;
      for (char& c : text) {
        if (c == '\r' || c == '\n') c = ' ';
      }
      std::printf("A message on the way, acknowledged: \"%s\" %s\n", message.title.c_str(), text.c_str());
      answerMessageBox(message, message.buttons.empty() ? IDOK : message.buttons.front());
      waitFor([&]() -> HWND { return IsWindow(message.window) ? nullptr : progress; }, kTimeout);
    }
  }
  if (!exists) return fail("no file-exists question");
  HWND gauge = findControl(progress, IDC_PROGRESS_PRG);
  // The gauge's timer runs in the question's loop: it shows the bytes copied so far.
  waitFor([&]() -> HWND { return gaugeValue(gauge, kGaugeGetProgress) > 0 ? gauge : nullptr; }, kTimeout);
  waitIdle(progress, 5000);
  std::printf("Part-way: \"%s\" %s, the gauge at %ld of %ld; the question \"%s\" asks about it.\n",
              windowText(findControl(progress, IDC_PROGRESS_LBLSTAT)).c_str(),
              windowText(findControl(progress, IDC_PROGRESS_LBLDET)).c_str(),
              static_cast<long>(gaugeValue(gauge, kGaugeGetProgress)), static_cast<long>(gaugeValue(gauge, kGaugeGetMaxValue)),
              windowText(exists).c_str());
  std::string shot = shots + "-progress.png";
  writePng(windowsPath(shot), screenshotRect(RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)}));
  std::printf("Screenshot of the progress window and the question: %s\n", shot.c_str());
  click(findControl(exists, IDC_EXISTS_BTNOVERWRITEALL));
  if (!wizard.waitPage("Complete", kTimeout)) return fail("the Complete page did not show");
  waitIdle(w, 5000);
  std::string done = shots + "-complete.png";
  writePng(windowsPath(done), screenshotRect(RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)}));
  std::printf("The Complete page shows; screenshot: %s\n", done.c_str());
  click(wizard.control(IDC_WIZARD_BTNNEXT));
  // Finish shows the script's closing message before the setup ends.
  MessageBoxInfo closing = waitForMessageBox(p.pid(), kTimeout);
  if (closing.window) {
    std::printf("Finish: \"%s\" %s\n", closing.title.c_str(), closing.text.c_str());
    answerMessageBox(closing, closing.buttons.empty() ? IDOK : closing.buttons.front());
  }
  if (!p.waitForExit(kTimeout)) return fail("Finish did not end the setup");
  std::printf("Finish ended the setup (exit code %lu).\n", static_cast<unsigned long>(p.exitCode()));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) return fail("usage: install_package PACKAGE TEMP-FOLDER DESTINATION SCREENSHOT-PREFIX");
  std::string package = windowsPath(argv[1]), tmp = windowsPath(argv[2]), dest = windowsPath(argv[3]);
  if (tmp.back() != '\\') tmp += '\\';
  createFolderChain(tmp);
  std::printf("Installed in %s:\n", dest.c_str());
  listTree(dest + "\\", "");
  std::printf("The uninstall log %s\\uninstall.uni:\n", dest.c_str());
  std::string log = readWholeFile(dest + "\\uninstall.uni");
  for (size_t s = 0; s < log.size();) {
    size_t e = log.find("\r\n", s);
    if (e == std::string::npos) e = log.size();
    std::printf("  | %s\n", log.substr(s, e - s).c_str());
    s = e + 2;
  }
  // Without the first two files the run copies them before it meets the first existing file,
  // so the question holds the gauge part-way.
  deleteFile(dest + "\\hello.exe");
  deleteFile(dest + "\\Docs\\readme.txt");
  std::printf("-- The package once more, over that installation less hello.exe and Docs\\readme.txt\n");
  if (int rc = installAgain(package, tmp, dest, argv[4])) return rc;
  int left = 0;
  for (const FolderEntry& e : listFolder(tmp)) {
    std::printf("  left behind in the temporary folder: %s\n", e.name.c_str());
    ++left;
  }
  if (left == 0) std::printf("Nothing was left behind in the temporary folder.\n");
  return left == 0 ? 0 : 1;
}
