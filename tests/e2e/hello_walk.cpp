#include "hello_walk.h"

#include <cstdio>

#include "forms/control_ids.h"
#include "png_writer.h"
#include "wizard_driver.h"

namespace tw::test {

namespace {

constexpr DWORD kWait = 30000;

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
  return last;
}

int headingId(const std::string& page) {
  const std::map<std::string, int> ids = {
      {"Welcome", IDC_WELCOME_LABEL2},     {"License", IDC_LICENSE_LABEL23},  {"Readme", IDC_README_LABEL22},
      {"Userinfo", IDC_USERINFO_LABEL20},  {"Destination", IDC_DEST_LABEL19}, {"Setuptype", IDC_TYPE_LABEL28},
      {"Customsetup", IDC_CUSTOM_LABEL34}, {"Startmenu", IDC_SM_LABEL39},     {"Summary", IDC_SUMMARY_LABEL41},
      {"Complete", IDC_COMPLETE_LABEL46}};
  return ids.at(page);
}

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
  for (int n = 1; n <= 10; ++n) {
    // The page's own input first, so the screenshot shows it.
    if (page == "Userinfo") {
      setText(wizard.control(IDC_USERINFO_EDTN), choices.userName);
      setText(wizard.control(IDC_USERINFO_EDTC), choices.company);
    } else if (page == "Destination" && !choices.destination.empty()) {
      setText(wizard.control(IDC_DEST_EDTDEST), choices.destination);
    } else if (page == "Setuptype") {
      click(wizard.control(IDC_TYPE_RADCUSTOM));
    }
    wizard.settle();
    result.texts[page] = wizard.text(mainTextId(page));
    char name[64];
    std::snprintf(name, sizeof name, "-%02d-%s.png", n, page.c_str());
    std::string shot = shotFolder + prefix + name;
    writePng(shot, stableScreen());
    result.pages.push_back({page, wizard.text(headingId(page)), shot});

    std::string before = page;
    click(wizard.control(IDC_WIZARD_BTNNEXT));
    if (before == "Complete") {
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
      std::string now = wizard.currentPage();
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
