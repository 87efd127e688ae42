/*
 * Offers the control's DC to the parent in a message, and fills the client area itself when the
 * answer is zero.
 */
#include "controls/parent_background.h"

namespace tw {

void paintParentBackground(HWND control, HDC dc) {
  HWND parent = GetParent(control);
  if (parent && SendMessageA(parent, kPaintParentBackground, reinterpret_cast<WPARAM>(dc),
                             reinterpret_cast<LPARAM>(control)) != 0)
    return;
  RECT r;
  GetClientRect(control, &r);
  FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
}

}  // namespace tw
