/*
 * Drives the setup's wizard from the test's side, finding each page by a control that belongs to
 * it alone and sending clicks and posted keystrokes. A move is confirmed by polling currentPage(),
 * then settle(), then looking once more. The only state kept is the wizard's handle, so pages and
 * focus are looked up afresh on each call.
 */
#include "wizard_driver.h"


#include "forms/control_ids.h"

namespace tw::test {

namespace {

struct PageMark {
  const char* name;
  int controlId;  // a control only that page has
};

const PageMark kPages[] = {
    {"Welcome", IDC_WELCOME_LABEL2},     {"License", IDC_LICENSE_LABEL23},  {"Readme", IDC_README_LABEL22},
    {"Userinfo", IDC_USERINFO_LABEL20},  {"Destination", IDC_DEST_LABEL19}, {"Setuptype", IDC_TYPE_LABEL28},
    {"Customsetup", IDC_CUSTOM_LABEL34}, {"Startmenu", IDC_SM_LABEL39},     {"Summary", IDC_SUMMARY_LABEL41},
    {"Complete", IDC_COMPLETE_LABEL46},
};

}  // namespace

HWND WizardDriver::page(const std::string& name) const {
  for (const PageMark& p : kPages) {
    if (name == p.name) {
      HWND c = control(p.controlId);
      // The marking control must sit directly on its page, because its parent is taken as the page
      // window.
      return c ? GetParent(c) : nullptr;
    }
  }
  return nullptr;
}

std::string WizardDriver::currentPage() const {
  if (!isVisible(wizard_)) return "";
  for (const PageMark& p : kPages) {
    HWND w = page(p.name);
    if (w && isVisible(w)) return p.name;
  }
  return "";
}

bool WizardDriver::settle() const {
  // The setup's thread answers a sent message only between handlers, so once the page shows,
  // the answer means the move that showed it is complete.
  DWORD_PTR r = 0;
  return SendMessageTimeoutA(wizard_, WM_NULL, 0, 0, SMTO_NORMAL, 20000, &r) != 0;
}

bool WizardDriver::waitPage(const std::string& name, DWORD milliseconds) const {
  HWND w = waitFor([&]() -> HWND { return currentPage() == name ? wizard_ : nullptr; }, milliseconds);
  // Looks again after settling, since the handler that showed the page may have moved on before it
  // ended.
  return w && settle() && currentPage() == name;
}

bool WizardDriver::next(const std::string& expected) const {
  click(control(IDC_WIZARD_BTNNEXT));
  return waitPage(expected);
}

bool WizardDriver::back(const std::string& expected) const {
  click(control(IDC_WIZARD_BTNBACK));
  return waitPage(expected);
}

HWND WizardDriver::focused() const {
  GUITHREADINFO gti = {};
  gti.cbSize = sizeof gti;
  // GetFocus would see only the calling thread's own queue, so the wizard thread's state is asked
  // for.
  if (!GetGUIThreadInfo(GetWindowThreadProcessId(wizard_, nullptr), &gti)) return nullptr;
  return gti.hwndFocus;
}

bool WizardDriver::waitActive(DWORD milliseconds) const {
  HWND w = waitFor(
      [&]() -> HWND {
        GUITHREADINFO gti = {};
        gti.cbSize = sizeof gti;
        if (!GetGUIThreadInfo(GetWindowThreadProcessId(wizard_, nullptr), &gti)) return nullptr;
        return gti.hwndActive == wizard_ && isEnabled(wizard_) ? wizard_ : nullptr;
      },
      milliseconds);
  return w && settle();
}

void WizardDriver::key(WPARAM vk) const {
  HWND target = focused();
  if (!target) target = wizard_;
  UINT scan = MapVirtualKeyA(static_cast<UINT>(vk), MAPVK_VK_TO_VSC);
  // Bit 0 is the repeat count and bits 16 to 23 the scan code; bits 30 and 31 mark a release. Tab,
  // scan code 0x0F, goes down as 0x000F0001 and up as 0xC00F0001.
  PostMessageA(target, WM_KEYDOWN, vk, 1 | (scan << 16));
  PostMessageA(target, WM_KEYUP, vk, 1 | (scan << 16) | 0xC0000000u);
}

void WizardDriver::altKey(WPARAM vk) const {
  HWND target = focused();
  if (!target) target = wizard_;
  UINT scan = MapVirtualKeyA(static_cast<UINT>(vk), MAPVK_VK_TO_VSC);
  LPARAM context = 1 | (scan << 16) | (1u << 29);  // bit 29: Alt is down
  // The setup's own loop turns the key into its character, as for a real key press.
  PostMessageA(target, WM_SYSKEYDOWN, vk, context);
  PostMessageA(target, WM_SYSKEYUP, vk, context | 0xC0000000u);
}

void WizardDriver::type(const std::string& text) const {
  HWND target = focused();
  if (!target) return;
  // Posting WM_CHAR skips key translation, so "\b" arrives as a backspace; the cast keeps bytes
  // above 0x7F from being sign-extended.
  for (char c : text) PostMessageA(target, WM_CHAR, static_cast<unsigned char>(c), 1);
}

}  // namespace tw::test
