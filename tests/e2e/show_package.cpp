// show_package PACKAGE TEMP-FOLDER SCREENSHOT: the demo's user. Starts a package with its own
// temporary folder, waits for the wizard, saves a screenshot of the screen, then cancels the
// setup (Cancel, Yes) and reports whether anything was left in the temporary folder.
#include <windows.h>

#include <cstdio>
#include <string>

#include "forms/control_ids.h"
#include "gui_driver.h"
#include "test_package.h"
#include "util/file_io.h"

using namespace tw;
using namespace tw::test;

namespace {

std::string windowsPath(const std::string& p) { return !p.empty() && p[0] == '/' ? hostPath(p) : p; }

int fail(const char* what) {
  std::printf("show_package: %s\n", what);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return fail("usage: show_package PACKAGE TEMP-FOLDER SCREENSHOT");
  std::string package = windowsPath(argv[1]), tmp = windowsPath(argv[2]), shot = windowsPath(argv[3]);
  if (tmp.back() != '\\') tmp += '\\';
  createFolderChain(tmp);
  SetupProcess p(package, {}, tmp);
  HWND wizard = waitFor([&] { return findWindowWithControl(p.pid(), IDC_WIZARD_BTNNEXT); }, 60000);
  if (!wizard) return fail("the wizard did not appear");
  waitIdle(wizard, 10000);
  Sleep(500);
  writePng(shot, screenshotRect(RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)}));
  std::printf("The wizard shows \"%s\" on its %s page:\n  %s\n", windowText(wizard).c_str(), "Welcome",
              windowText(findControl(wizard, IDC_WELCOME_LABEL2)).c_str());
  std::printf("Screenshot of the background and the Welcome page: %s\n", argv[3]);
  click(findControl(wizard, IDC_WIZARD_BTNCANCEL));
  HWND close = waitFor([&] { return findWindowWithControl(p.pid(), IDC_CLOSE_BTNYES); }, 20000);
  if (!close) return fail("Cancel did not ask the cancel question");
  std::string question = windowText(findControl(close, IDC_CLOSE_LABEL1));
  std::printf("Cancel asks \"%s\": %s\n", windowText(close).c_str(), question.substr(0, question.find('\r')).c_str());
  click(findControl(close, IDC_CLOSE_BTNYES));
  if (!p.waitForExit(20000)) return fail("Yes did not end the setup");
  std::printf("Yes ended the setup (exit code %lu).\n", static_cast<unsigned long>(p.exitCode()));
  int left = 0;
  for (const FolderEntry& e : listFolder(tmp)) {
    std::printf("  left behind in the temporary folder: %s\n", e.name.c_str());
    ++left;
  }
  if (left == 0) std::printf("Neither the temporary folder nor the extraction folder was left behind.\n");
  return left == 0 ? 0 : 1;
}
