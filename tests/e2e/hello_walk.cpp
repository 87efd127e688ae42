/*
 * Walks a running setup's wizard through its controls, one page per turn of a single loop. A turn
 * fills in the page, lets it settle, records its texts and a screenshot, presses Next and polls
 * until a different page is up, answering message boxes meanwhile. The turn for Complete waits for
 * the process to end instead. Time-outs and an early exit are reported in the result's error,
 * beside whatever was gathered until then.
 */
#include "hello_walk.h"

#include <cstdio>
#include <memory>
#include <thread>

#include "forms/control_ids.h"
#include "png_writer.h"
#include "wizard_driver.h"

namespace tw::test {

namespace {

constexpr DWORD kWait = 30000;
// Compared for equality with the progress window's detail line; with other wording no progress
// screenshot is taken, and the walk still goes on.
constexpr char kEnvironmentDetail[] = "Creating Environment variables...";

// A top-level window on a thread that never handles a message, for as long as it lives.
class SilentWindow {
 public:
  SilentWindow() : release_(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {
    HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    thread_ = std::thread([this, ready] {
      WNDCLASSA wc = {};
      wc.lpfnWndProc = DefWindowProcA;
      wc.hInstance = GetModuleHandleA(nullptr);
      wc.lpszClassName = "TidewrightTestSilentWindow";
      RegisterClassA(&wc);
      HWND w = CreateWindowA(wc.lpszClassName, "silent", WS_OVERLAPPED, 0, 0, 1, 1, nullptr, nullptr, wc.hInstance,
                             nullptr);
      SetEvent(ready);
      // Blocks without pumping messages, so a message sent to the window from another thread gets
      // no answer meanwhile.
      WaitForSingleObject(release_, INFINITE);
      if (w) DestroyWindow(w);
    });
    // Returns only after the attempt to create the window, so that it is there before the caller
    // goes on to press Next.
    WaitForSingleObject(ready, INFINITE);
    CloseHandle(ready);
  }
  ~SilentWindow() {
    // Signal, join, close: joining first would wait forever, and closing first would take the
    // handle from under the waiting thread.
    SetEvent(release_);
    thread_.join();
    CloseHandle(release_);
  }

 private:
  HANDLE release_;
  std::thread thread_;
};

// The whole screen once it has stopped changing: the setup paints after it has moved.
RgbImage stableScreen() {
  RECT screen = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  RgbImage last = screenshotRect(screen);
  for (DWORD start = GetTickCount(); GetTickCount() - start < 5000;) {
    Sleep(150);
    RgbImage now = screenshotRect(screen);
    if (now.pixels == last.pixels) return now;
    last = std::move(now);
  }
  // Still changing after five seconds: the latest capture is used rather than failing the walk.
  return last;
}

// An unknown page name makes at() throw std::out_of_range, so a new page needs an entry here and
// in mainTextId.
int headingId(const std::string& page) {
  const std::map<std::string, int> ids = {
      {"Welcome", IDC_WELCOME_LABEL2},     {"License", IDC_LICENSE_LABEL23},  {"Readme", IDC_README_LABEL22},
      {"Userinfo", IDC_USERINFO_LABEL20},  {"Destination", IDC_DEST_LABEL19}, {"Setuptype", IDC_TYPE_LABEL28},
      {"Customsetup", IDC_CUSTOM_LABEL34}, {"Startmenu", IDC_SM_LABEL39},     {"Summary", IDC_SUMMARY_LABEL41},
      {"Complete", IDC_COMPLETE_LABEL46}};
  return ids.at(page);
}

// For Userinfo this is a label and for Setuptype the Typical button, so their texts do not reflect
// the name typed or the type chosen.
int mainTextId(const std::string& page) {
  const std::map<std::string, int> ids = {
      {"Welcome", IDC_WELCOME_LABEL2},    {"License", IDC_LICENSE_MLIC},    {"Readme", IDC_README_MREADME},
      {"Userinfo", IDC_USERINFO_LBLN},    {"Destination", IDC_DEST_EDTDEST}, {"Setuptype", IDC_TYPE_RADTYPICAL},
      {"Customsetup", IDC_CUSTOM_LBLDESC}, {"Startmenu", IDC_SM_CMBSMG},     {"Summary", IDC_SUMMARY_MSUM},
      {"Complete", IDC_COMPLETE_LABEL47}};
  return ids.at(page);
}

}  // namespace

WalkResult walkWizard(SetupProcess& process, const WalkChoices& choices, const std::string& shotFolder,
                      const std::string& prefix) {
  WalkResult result;
  HWND w = waitFor([&] { return findWindowWithControl(process.pid(), IDC_WIZARD_BTNNEXT); }, kWait);
  if (!w) {
    result.error = "the wizard did not appear";
    return result;
  }
  WizardDriver wizard(w);
  if (!wizard.waitPage("Welcome", kWait)) {
    result.error = "the wizard did not show its Welcome page";
    return result;
  }
  std::string page = "Welcome";
  // Complete returns from inside the loop, so leaving it means ten pages went by without that one.
  for (int n = 1; n <= 10; ++n) {
    // The page's own input first, so the screenshot shows it.
    if (page == "Userinfo") {
      setText(wizard.control(IDC_USERINFO_EDTN), choices.userName);
      setText(wizard.control(IDC_USERINFO_EDTC), choices.company);
    } else if (page == "Destination" && !choices.destination.empty()) {
      setText(wizard.control(IDC_DEST_EDTDEST), choices.destination);
    } else if (page == "Setuptype" && choices.customType) {
      click(wizard.control(IDC_TYPE_RADCUSTOM));
    } else if (page == "Complete" && choices.launchProgram) {
      HWND launch = wizard.control(IDC_COMPLETE_CHPROGRAM);
      click(launch);
      waitFor([&]() -> HWND { return SendMessageA(launch, BM_GETCHECK, 0, 0) == BST_CHECKED ? launch : nullptr; }, kWait);
    }
    wizard.settle();
    result.texts[page] = wizard.text(mainTextId(page));
    char name[64];
    // Page 4 with the prefix hello gives hello-04-Userinfo.png, which then goes through
    // scaledShotName.
    std::snprintf(name, sizeof name, "-%02d-%s.png", n, page.c_str());
    std::string shot = shotFolder + scaledShotName(prefix + name);
    writePng(shot, stableScreen());
    result.pages.push_back({page, wizard.text(headingId(page)), shot});

    std::string before = page;
    std::unique_ptr<SilentWindow> silent;
    // Made before Next starts the installation and destroyed at the end of this turn or on an
    // early return, so it is gone when Complete is handled.
    if (before == "Summary") silent = std::make_unique<SilentWindow>();
    click(wizard.control(IDC_WIZARD_BTNNEXT));
    if (before == "Complete") {
      // The closing message, and any other the finish actions show, acknowledged on the way out.
      for (DWORD start = GetTickCount(); process.running() && GetTickCount() - start < kWait;) {
        MessageBoxInfo box = waitForMessageBox(process.pid(), 200);
        if (!box.window) continue;
        result.messages.push_back(box.title + ": " + box.text);
        answerMessageBox(box, IDOK);
        // Waits until the box is gone; otherwise the next turn could find it again and note the
        // same message twice.
        waitFor([&]() -> HWND { return IsWindow(box.window) && isVisible(box.window) ? nullptr : box.window; }, kWait);
      }
      result.ended = process.waitForExit(kWait);
      if (!result.ended) result.error = "Finish did not end the setup";
      return result;
    }
    // On to the next page, answering what the setup asks on the way.
    for (DWORD start = GetTickCount();;) {
      if (!process.running()) {
        result.error = "the setup ended after the " + before + " page";
        return result;
      }
      // The silent window exists only in the turn that leaves Summary, and a path already stored
      // stops further captures.
      if (silent && result.progressScreenshot.empty()) {
        HWND progress = findWindowWithControl(process.pid(), IDC_PROGRESS_PRG);
        if (progress && windowText(findControl(progress, IDC_PROGRESS_LBLDET)) == kEnvironmentDetail) {
          result.progressScreenshot = shotFolder + scaledShotName(prefix + "-progress.png");
          writePng(result.progressScreenshot, screenshot(progress));
        }
      }
      std::string now = wizard.currentPage();
      // The name is read again after settling, so a page replaced in the meantime is not accepted
      // and the polling goes on.
      if (!now.empty() && now != before && wizard.settle() && wizard.currentPage() == now) {
        page = now;
        break;
      }
      MessageBoxInfo box = waitForMessageBox(process.pid(), 200);
      if (box.window) {
        result.messages.push_back(box.title + ": " + box.text);
        bool hasYes = false;
        for (int b : box.buttons) hasYes = hasYes || b == IDYES;
        // An existing destination is taken; every other message is acknowledged.
        answerMessageBox(box, hasYes ? IDYES : IDOK);
        waitFor([&]() -> HWND { return IsWindow(box.window) && isVisible(box.window) ? nullptr : box.window; }, kWait);
      }
      // Two minutes for the whole step, the installation run included, checked after any message
      // has been dealt with.
      if (GetTickCount() - start > 120000) {
        result.error = "no page followed the " + before + " page";
        return result;
      }
    }
  }
  result.error = "the walk did not reach the Complete page";
  return result;
}

}  // namespace tw::test
