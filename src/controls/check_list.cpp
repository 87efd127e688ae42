#include "controls/check_list.h"

#include <vector>

namespace tw {

void checkListPrepare(HWND list) { SendMessageA(list, LB_SETITEMHEIGHT, 0, kCheckListItemHeight); }

int checkListAdd(HWND list, const std::string& text, CheckState state) {
  int index = static_cast<int>(SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str())));
  if (index >= 0) SendMessageA(list, LB_SETITEMDATA, static_cast<WPARAM>(index), static_cast<LPARAM>(state));
  return index;
}

CheckState checkListState(HWND list, int index) {
  LRESULT v = SendMessageA(list, LB_GETITEMDATA, static_cast<WPARAM>(index), 0);
  return v == 1 ? CheckState::Checked : v == 2 ? CheckState::Grayed : CheckState::Unchecked;
}

void checkListSetState(HWND list, int index, CheckState state) {
  SendMessageA(list, LB_SETITEMDATA, static_cast<WPARAM>(index), static_cast<LPARAM>(state));
  RECT r;
  if (SendMessageA(list, LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&r)) != LB_ERR)
    InvalidateRect(list, &r, FALSE);
}

void checkListDrawItem(const DRAWITEMSTRUCT& di) {
  if (di.itemID == static_cast<UINT>(-1)) return;
  HDC dc = di.hDC;
  RECT r = di.rcItem;
  bool selected = (di.itemState & ODS_SELECTED) != 0;
  FillRect(dc, &r, GetSysColorBrush(COLOR_WINDOW));
  auto state = static_cast<CheckState>(di.itemData);
  int box = kCheckListItemHeight - 2;
  RECT check = {r.left + 1, r.top + (r.bottom - r.top - box) / 2, r.left + 1 + box, r.top + (r.bottom - r.top - box) / 2 + box};
  UINT flags = DFCS_BUTTONCHECK | DFCS_FLAT;
  if (state != CheckState::Unchecked) flags |= DFCS_CHECKED;
  if (state == CheckState::Grayed) flags |= DFCS_INACTIVE;
  DrawFrameControl(dc, &check, DFC_BUTTON, flags);
  int length = static_cast<int>(SendMessageA(di.hwndItem, LB_GETTEXTLEN, di.itemID, 0));
  std::vector<char> text(static_cast<size_t>(length > 0 ? length : 0) + 1, '\0');
  SendMessageA(di.hwndItem, LB_GETTEXT, di.itemID, reinterpret_cast<LPARAM>(text.data()));
  RECT label = {check.right + 3, r.top, r.right, r.bottom};
  SIZE ext = {0, 0};
  GetTextExtentPoint32A(dc, text.data(), length, &ext);
  RECT mark = {label.left - 1, r.top, label.left + ext.cx + 2, r.bottom};
  if (selected) FillRect(dc, &mark, GetSysColorBrush(COLOR_HIGHLIGHT));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
  DrawTextA(dc, text.data(), length, &label, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
  if (di.itemState & ODS_FOCUS) DrawFocusRect(dc, &mark);
}

}  // namespace tw
