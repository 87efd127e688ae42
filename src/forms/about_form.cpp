/*
 * Shows the product name in bold navy and a version line. formCreate calls dpiChanged to build the
 * name's font, which nameFont_ then owns until it is replaced or the form is destroyed. The
 * version text may come before or after the window exists, so version_ keeps it for formCreate to
 * write.
 */
#include "forms/about_form.h"

#include "controls/display_scale.h"
#include "controls/high_contrast.h"
#include "forms/control_ids.h"
#include "forms/forms.h"

namespace tw {

namespace {
constexpr COLORREF kNavy = RGB(0, 0, 128);
}

TfAbout::~TfAbout() {
  if (nameFont_) DeleteObject(nameFont_);
}

void TfAbout::create(HWND owner) { Form::create(IDD_ABOUT, owner); }

void TfAbout::formCreate() {
  dpiChanged();
  // The product's own name is not a text of the language table.
  setItemText(IDC_ABOUT_LABEL1, "Marlowen Tidewright");
  if (!version_.empty()) setItemText(IDC_ABOUT_LVER, version_);
}

void TfAbout::dpiChanged() {
  HFONT font = CreateFontA(fontHeightForDpi(10, dpi()), 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                           OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, "Tahoma");
  SendMessageA(item(IDC_ABOUT_LABEL1), WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
  // Deleted only after the label has its replacement, so the label never holds a dead font. On the
  // first call there is none to delete.
  if (nameFont_) DeleteObject(nameFont_);
  nameFont_ = font;
}

void TfAbout::setVersionText(const std::string& text) {
  version_ = text;
  if (handle()) setItemText(IDC_ABOUT_LVER, text);
}

void TfAbout::btnOkClick() { closeModal(IDOK); }

void TfAbout::command(int id, int, HWND) {
  if (id == IDC_ABOUT_BTNOK) btnOkClick();
}

bool TfAbout::handleMessage(UINT msg, WPARAM wParam, LPARAM lParam, INT_PTR& result) {
  if (msg == WM_CTLCOLORSTATIC && reinterpret_cast<HWND>(lParam) == item(IDC_ABOUT_LABEL1)) {
    HDC dc = reinterpret_cast<HDC>(wParam);
    SetTextColor(dc, highContrast() ? GetSysColor(COLOR_BTNTEXT) : kNavy);
    SetBkMode(dc, TRANSPARENT);
    // A system colour brush belongs to the system, so nobody has to delete it.
    result = reinterpret_cast<INT_PTR>(GetSysColorBrush(COLOR_BTNFACE));
    return true;
  }
  return false;
}

}  // namespace tw
