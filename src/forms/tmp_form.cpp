#include "forms/tmp_form.h"

#include <commctrl.h>

#include "forms/control_ids.h"

namespace tw {

void TfTmp::create(HWND owner) { Form::create(IDD_TMP, owner); }

void TfTmp::formCreate() {
  // Shown before the language table exists: a fixed English text.
  setItemText(IDC_TMP_LABEL1, "Please wait while setup is extracting temporary files...");
  SendMessageA(item(IDC_TMP_PRGBAR), PBM_SETRANGE32, 0, 0);
}

void TfTmp::setBar(int maximum, int position) {
  // Drawing the bar costs more than copying a block; the screen could not show the frames in
  // between anyway.
  DWORD now = GetTickCount();
  bool edge = maximum != shownMaximum_ || position == 0 || position >= maximum;
  if (!edge && now - lastShown_ < kFrameInterval) return;
  HWND bar = item(IDC_TMP_PRGBAR);
  SendMessageA(bar, PBM_SETRANGE32, 0, maximum);
  SendMessageA(bar, PBM_SETPOS, static_cast<WPARAM>(position), 0);
  // Paints at once what the new values made invalid (the bar), not the whole window again.
  RedrawWindow(handle(), nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
  // Some window systems put what was painted on the screen only when the thread looks at its
  // queue. Looking removes nothing: no input and no posted message is handled.
  MSG msg;
  PeekMessageA(&msg, nullptr, WM_NULL, WM_NULL, PM_NOREMOVE | PM_NOYIELD);
  lastShown_ = now;
  shownMaximum_ = maximum;
}

}  // namespace tw
