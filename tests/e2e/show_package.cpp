// show_package PACKAGE TEMP-FOLDER SHOT-FOLDER DESTINATION: the demo's user. Starts a package
// with its own temporary folder and walks its wizard from Welcome to Complete as a user would
// (name and company filled in, DESTINATION typed, the Custom type chosen, Launch Program File
// checked), saving a screenshot of the screen on every page and of the progress window; presses
// Finish, answers the closing message, closes the product Finish launched and reports whether
// anything was left in the temporary folder.
#include <windows.h>

#include <cstdio>
#include <string>

#include "gui_driver.h"
#include "hello_walk.h"
#include "test_package.h"
#include "util/file_io.h"

using namespace tw;
using namespace tw::test;

namespace {

std::string windowsPath(const std::string& p) { return !p.empty() && p[0] == '/' ? hostPath(p) : p; }

std::string withSeparator(std::string p) {
  if (!p.empty() && p.back() != '\\') p += '\\';
  return p;
}

int fail(const std::string& what) {
  std::printf("show_package: %s\n", what.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) return fail("usage: show_package PACKAGE TEMP-FOLDER SHOT-FOLDER DESTINATION");
  std::string package = windowsPath(argv[1]), tmp = withSeparator(windowsPath(argv[2]));
  std::string shots = withSeparator(windowsPath(argv[3]));
  createFolderChain(tmp);
  createFolderChain(shots);
  SetupProcess p(package, {}, tmp);
  WalkChoices choices;
  choices.destination = windowsPath(argv[4]);
  choices.launchProgram = true;
  WalkResult walk = walkWizard(p, choices, shots, "demo");
  std::string shotsShown = argv[3];
  for (size_t i = 0; i < walk.pages.size(); ++i) {
    const WalkPage& page = walk.pages[i];
    std::string file = page.screenshot.substr(page.screenshot.find_last_of('\\') + 1);
    std::printf("  %2zu. %-12s \"%s\"  %s/%s\n", i + 1, page.name.c_str(), page.heading.substr(0, 60).c_str(),
                shotsShown.c_str(), file.c_str());
  }
  for (const std::string& m : walk.messages) {
    std::string shown = m;
    for (size_t at; (at = shown.find("\r\n")) != std::string::npos;) shown.replace(at, 2, " ");
    if (shown.compare(0, 2, ": ") == 0) shown = "(no title)" + shown;
    std::printf("  The setup showed a message on the way, acknowledged (OK, or Yes to a question): %s\n",
                shown.c_str());
  }
  if (!walk.progressScreenshot.empty()) {
    std::string file = walk.progressScreenshot.substr(walk.progressScreenshot.find_last_of('\\') + 1);
    std::printf("  The progress window during the installation: %s/%s\n", shotsShown.c_str(), file.c_str());
  }
  if (!walk.error.empty()) {
    p.kill();
    return fail(walk.error);
  }
  std::printf("Finish ended the setup (exit code %lu).\n", static_cast<unsigned long>(p.exitCode()));
  // Launch Program File was checked: the product runs; it is closed again.
  HWND hello = waitFor([] { return FindWindowA("TidewrightHelloWindow", nullptr); }, 20000);
  if (!hello) return fail("Finish did not launch Hello");
  std::printf("Finish launched the product: its window \"%s\" shows; closed again.\n", windowText(hello).c_str());
  PostMessageA(hello, WM_CLOSE, 0, 0);
  int left = 0;
  for (const FolderEntry& e : listFolder(tmp)) {
    std::printf("  left behind in the temporary folder: %s\n", e.name.c_str());
    ++left;
  }
  if (left == 0) std::printf("Neither the temporary folder nor the extraction folder was left behind.\n");
  return left == 0 ? 0 : 1;
}
