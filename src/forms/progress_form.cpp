#include "forms/progress_form.h"

#include "controls/new_gauge.h"
#include "forms/control_ids.h"
#include "forms/forms.h"

namespace tw {

HWND TfProgress::gauge() const { return item(IDC_PROGRESS_PRG); }

void TfProgress::create(HWND owner) { Form::create(IDD_PROGRESS, owner); }

void TfProgress::formCreate() {
  HWND prg = item(IDC_PROGRESS_PRG);
  newGaugeSetMaxValue(prg, 1);
  newGaugeSetProgress(prg, 1);
}

void TfProgress::Install() {
  // Nothing is installed yet: the run ends at once, completed.
}

void TfProgress::btnCncClick() { SendMessageA(handle(), WM_CLOSE, 0, 0); }

void TfProgress::command(int id, int, HWND) {
  if (id == IDC_PROGRESS_BTNCNC) btnCncClick();
}

bool TfProgress::formCloseQuery() {
  if (CloseAllowed) return true;
  SendMessageA(forms_.main.handle(), WM_CLOSE, 0, 0);
  if (forms_.main.Closing) CancelRequested = true;
  return false;
}

bool TfProgress::handleMessage(UINT msg, WPARAM wParam, LPARAM lParam, INT_PTR& result) {
  if (msg == WM_SHOWWINDOW && wParam) {
    // FormShow
    CloseAllowed = false;
    CancelRequested = false;
  }
  return false;
}

}  // namespace tw
