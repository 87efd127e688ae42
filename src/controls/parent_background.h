// Transparent controls ask their parent to paint what lies behind them.
#pragma once

#include <windows.h>

namespace tw {

// wParam: the control's HDC (origin at the control's top-left); lParam: the control.
// A parent that paints answers 1 (for a dialog: DWLP_MSGRESULT).
constexpr UINT kPaintParentBackground = WM_APP + 0x3F0;

// Paints the parent's background behind `control` into dc; the dialog colour when the parent
// does not answer.
void paintParentBackground(HWND control, HDC dc);

}  // namespace tw
