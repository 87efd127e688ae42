/*
 * Builds the child dialogs of the wizard's notebook from a fixed table and hands what happens on
 * them to the parent window. create() has to come first, because place() and the message handlers
 * work on the window and the heading id it sets up. Close requests and control commands go up to
 * the wizard, while the drawing of the check list stays here.
 */
#include "forms/wizard_page.h"

#include "controls/check_list.h"
#include "forms/control_ids.h"

namespace tw {

// The array length is fixed, so a row left out would still compile and leave a null name, which
// create() cannot turn into a std::string.
const WizardPageInfo kWizardPages[kWizardPageCount] = {
    {"Welcome", IDD_PAGE_WELCOME, 0},
    {"License", IDD_PAGE_LICENSE, IDC_LICENSE_LABEL23},
    {"Readme", IDD_PAGE_README, IDC_README_LABEL22},
    {"Userinfo", IDD_PAGE_USERINFO, IDC_USERINFO_LABEL20},
    {"Destination", IDD_PAGE_DESTINATION, IDC_DEST_LABEL19},
    {"Setuptype", IDD_PAGE_SETUPTYPE, IDC_TYPE_LABEL28},
    {"Customsetup", IDD_PAGE_CUSTOMSETUP, IDC_CUSTOM_LABEL34},
    {"Startmenu", IDD_PAGE_STARTMENU, IDC_SM_LABEL39},
    {"Summary", IDD_PAGE_SUMMARY, IDC_SUMMARY_LABEL41},
    {"Complete", IDD_PAGE_COMPLETE, IDC_COMPLETE_LABEL46},
};

void WizardPage::create(const WizardPageInfo& info, HWND wizard, HWND after, const RECT& place, HFONT headingFont) {
  name_ = info.name;
  Form::create(info.templateId, wizard);
  // Before the buttons in tab order, as it stands above them.
  SetWindowPos(handle(), after, place.left, place.top, place.right - place.left, place.bottom - place.top,
               SWP_NOACTIVATE);
  headingId_ = info.headingId;
  // The control only borrows the font, so the caller must keep it alive while the page uses it.
  if (headingId_) SendMessageA(item(headingId_), WM_SETFONT, reinterpret_cast<WPARAM>(headingFont), FALSE);
  if (HWND list = item(IDC_CUSTOM_LBCPS)) checkListPrepare(list, dpi());
}

void WizardPage::place(const RECT& place, HFONT headingFont) {
  SetWindowPos(handle(), nullptr, place.left, place.top, place.right - place.left, place.bottom - place.top,
               SWP_NOZORDER | SWP_NOACTIVATE);
  if (headingId_) SendMessageA(item(headingId_), WM_SETFONT, reinterpret_cast<WPARAM>(headingFont), TRUE);
  if (HWND list = item(IDC_CUSTOM_LBCPS)) checkListPrepare(list, dpi());
}

bool WizardPage::handleMessage(UINT msg, WPARAM wParam, LPARAM lParam, INT_PTR& result) {
  // A page never closes on its own: a close request is the wizard's.
  if (msg == WM_CLOSE) {
    SendMessageA(GetParent(handle()), WM_CLOSE, 0, 0);
    result = TRUE;
    return true;
  }
  // Windows sends WM_DRAWITEM to the parent of an owner-drawn control, which is this page and not
  // the wizard.
  if (msg == WM_DRAWITEM && wParam == IDC_CUSTOM_LBCPS) {
    checkListDrawItem(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
    result = TRUE;
    return true;
  }
  return false;
}

// Sent, not posted, so the wizard's handler has run by the time this returns.
void WizardPage::command(int id, int notification, HWND control) {
  // The wizard owns the pages' behaviour.
  SendMessageA(GetParent(handle()), WM_COMMAND, MAKEWPARAM(id, notification), reinterpret_cast<LPARAM>(control));
}

}  // namespace tw
