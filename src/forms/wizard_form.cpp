#include "forms/wizard_form.h"


#include "controls/application.h"
#include "controls/check_list.h"
#include "forms/control_ids.h"
#include "forms/forms.h"
#include "util/file_io.h"
#include "util/text.h"

namespace tw {

namespace {

HFONT makeFont(HWND hwnd, int points, int weight, const char* face) {
  HDC dc = GetDC(hwnd);
  HFONT f = CreateFontA(-MulDiv(points, GetDeviceCaps(dc, LOGPIXELSY), 72), 0, 0, 0, weight, FALSE, FALSE, FALSE,
                        DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, face);
  ReleaseDC(hwnd, dc);
  return f;
}

// Memos show CR LF line ends only; a lone LF or CR becomes one.
std::string memoText(const std::string& text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r') {
      out += "\r\n";
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else if (c == '\n') {
      out += "\r\n";
    } else {
      out += c;
    }
  }
  return out;
}

void paintPicture(const DRAWITEMSTRUCT& di) {
  // The picture on the wizard's left: a calm blue blend.
  RECT r = di.rcItem;
  int h = r.bottom - r.top;
  for (int y = 0; y < h; ++y) {
    int t = h > 1 ? y * 255 / (h - 1) : 0;
    HBRUSH b = CreateSolidBrush(RGB(0, 32 + t / 4, 128 + t / 2));
    RECT band = {r.left, r.top + y, r.right, r.top + y + 1};
    FillRect(di.hDC, &band, b);
    DeleteObject(b);
  }
}

}  // namespace

TfWizard::~TfWizard() {
  if (headingFont_) DeleteObject(headingFont_);
  if (choiceFont_) DeleteObject(choiceFont_);
  for (HFONT f : memoFonts_) {
    if (f) DeleteObject(f);
  }
}

void TfWizard::setMemoFont(int id, const std::string& face, int points, const FontStyle& style) {
  HFONT& slot = memoFonts_[id == IDC_LICENSE_MLIC ? 1 : 0];
  HDC dc = GetDC(handle());
  HFONT f = CreateFontA(-MulDiv(points, GetDeviceCaps(dc, LOGPIXELSY), 72), 0, 0, 0, style.bold ? FW_BOLD : FW_NORMAL,
                        style.italic, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                        DEFAULT_QUALITY, DEFAULT_PITCH, face.c_str());
  ReleaseDC(handle(), dc);
  SendMessageA(control(id), WM_SETFONT, reinterpret_cast<WPARAM>(f), TRUE);
  if (slot) DeleteObject(slot);
  slot = f;
}

void TfWizard::fillComponents(const ComponentList& components) {
  HWND list = control(IDC_CUSTOM_LBCPS);
  SendMessageA(list, LB_RESETCONTENT, 0, 0);
  for (const ComponentListItem& c : components.items) {
    CheckState state = c.state == ComponentState::Required  ? CheckState::Grayed
                       : c.state == ComponentState::Checked ? CheckState::Checked
                                                            : CheckState::Unchecked;
    checkListAdd(list, c.name, state);
  }
  CpsDescs = components.CpsDescs;
  CpsSizes = components.CpsSizes;
  CpsRequired = components.CpsRequired;
}


void TfWizard::create(HWND owner) { Form::create(IDD_WIZARD, owner); }

void TfWizard::formCreate() {
  headingFont_ = makeFont(handle(), 12, FW_BOLD, "Arial");
  choiceFont_ = makeFont(handle(), 8, FW_BOLD, "Arial");
  RECT place;
  GetWindowRect(item(IDC_WIZARD_NWIZ), &place);
  MapWindowPoints(nullptr, handle(), reinterpret_cast<POINT*>(&place), 2);
  for (int i = 0; i < kWizardPageCount; ++i) pages_[i].create(kWizardPages[i], handle(), place, headingFont_);
  for (int id : {IDC_TYPE_RADTYPICAL, IDC_TYPE_RADMINIMAL, IDC_TYPE_RADCUSTOM})
    SendMessageA(control(id), WM_SETFONT, reinterpret_cast<WPARAM>(choiceFont_), FALSE);
  const LPCSTR icons[] = {reinterpret_cast<LPCSTR>(IDI_APPLICATION), reinterpret_cast<LPCSTR>(IDI_INFORMATION),
                          reinterpret_cast<LPCSTR>(IDI_WINLOGO)};
  const int iconIds[] = {IDC_TYPE_IMGTYPICAL, IDC_TYPE_IMGMINIMAL, IDC_TYPE_IMGCUSTOM};
  for (int i = 0; i < 3; ++i)
    SendMessageA(control(iconIds[i]), STM_SETICON, reinterpret_cast<WPARAM>(LoadIconA(nullptr, icons[i])), 0);
  CheckDlgButton(page("Setuptype")->handle(), IDC_TYPE_RADTYPICAL, BST_CHECKED);
  // The restart panel's texts are fixed; they are not in the language table.
  WizardPage* complete = page("Complete");
  complete->setItemText(IDC_COMPLETE_LABEL49, "Before you can use the new application you must restart your computer.");
  complete->setItemText(IDC_COMPLETE_RBRESTART, "Yes, please restart my computer now.");
  complete->setItemText(IDC_COMPLETE_RBNORESTART, "No, I will restart my computer later.");
  complete->setItemText(IDC_COMPLETE_LABEL50, "Please remove any disks from their drives and click Finish to complete Setup.");
  CheckDlgButton(complete->handle(), IDC_COMPLETE_RBNORESTART, BST_CHECKED);
  EnableWindow(item(IDC_WIZARD_BTNBACK), FALSE);
  showPage("Welcome");
}

WizardPage* TfWizard::page(const std::string& name) {
  for (WizardPage& p : pages_) {
    if (p.name() == name) return &p;
  }
  return nullptr;
}

void TfWizard::showPage(const std::string& name) {
  WizardPage* next = page(name);
  if (!next || next == active_) return;
  if (active_) active_->hide();
  active_ = next;
  active_->show();
}

HWND TfWizard::control(int id) {
  if (HWND h = item(id)) return h;
  for (WizardPage& p : pages_) {
    if (HWND h = p.item(id)) return h;
  }
  return nullptr;
}

void TfWizard::setControlText(int id, const std::string& text) { SetWindowTextA(control(id), text.c_str()); }

std::string TfWizard::controlText(int id) { return readWindowText(control(id)); }

void TfWizard::replaceAppName(int id) { setControlText(id, replaceAll(controlText(id), "%APPNAME%", forms_.main.Appname)); }

bool TfWizard::loadMemo(int id, const std::string& path) {
  try {
    setControlText(id, memoText(readWholeFile(path)));
    return true;
  } catch (const IoError&) {
    return false;
  }
}

void TfWizard::FormShow() {
  if (!FirstShow) return;
  FirstShow = false;
  const LanguageTable& lang = forms_.main.language();
  HWND owner = Application::instance().handle();
  replaceAppName(IDC_WELCOME_LABEL2);
  replaceAppName(IDC_LICENSE_LABEL7);
  if (LicenseEnabled && !loadMemo(IDC_LICENSE_MLIC, forms_.main.TempFolder + "License.txt")) {
    MessageBoxA(owner, lang.text(135).c_str(), lang.text(136).c_str(), MB_OK | MB_ICONERROR);
    forms_.main.CloseDown();
    return;
  }
  replaceAppName(IDC_README_LABEL8);
  if (ReadmeEnabled && !loadMemo(IDC_README_MREADME, forms_.main.TempFolder + "Readme.txt")) {
    MessageBoxA(owner, lang.text(137).c_str(), lang.text(138).c_str(), MB_OK | MB_ICONERROR);
    forms_.main.CloseDown();
    return;
  }
  replaceAppName(IDC_DEST_LABEL24);
  replaceAppName(IDC_DEST_LABEL27);
  replaceAppName(IDC_COMPLETE_LABEL47);
}

void TfWizard::btnCancelClick() { SendMessageA(handle(), WM_CLOSE, 0, 0); }

void TfWizard::command(int id, int, HWND) {
  if (id == IDC_WIZARD_BTNCANCEL) btnCancelClick();
}

bool TfWizard::formCloseQuery() {
  // The wizard never closes itself: the main window decides through the cancel confirmation.
  SendMessageA(forms_.main.handle(), WM_CLOSE, 0, 0);
  return false;
}

bool TfWizard::handleMessage(UINT msg, WPARAM wParam, LPARAM lParam, INT_PTR& result) {
  if (msg == WM_SHOWWINDOW && wParam) {
    FormShow();
    return false;
  }
  if (msg == WM_DRAWITEM && wParam == IDC_WIZARD_IMAGE) {
    paintPicture(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
    result = TRUE;
    return true;
  }
  return false;
}

}  // namespace tw
