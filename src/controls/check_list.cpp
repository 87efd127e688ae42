#include "controls/check_list.h"

#include <uxtheme.h>
#include <vsstyle.h>

#include <vector>

#include "controls/accessible.h"
#include "controls/display_scale.h"

namespace tw {

namespace {

constexpr int kBoxSize = 13;  // the system's check box at 96 dpi
constexpr int kBoxLeft = 1;
constexpr char kOldProcProperty[] = "tw.checklist.proc";
constexpr char kDpiProperty[] = "tw.checklist.dpi";

// Theming, when the application is themed. uxtheme.dll is loaded by full path at start-up,
// before any window exists; it is only looked up here, never loaded through the search path.
struct ThemeApi {
  using OpenFn = HTHEME(WINAPI*)(HWND, LPCWSTR);
  using CloseFn = HRESULT(WINAPI*)(HTHEME);
  using DrawFn = HRESULT(WINAPI*)(HTHEME, HDC, int, int, const RECT*, const RECT*);
  OpenFn open = nullptr;
  CloseFn close = nullptr;
  DrawFn draw = nullptr;
};

template <typename Fn>
Fn procAddress(HMODULE module, const char* name) {
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

const ThemeApi& themeApi() {
  // The lookup runs once, at the first draw, and its result is kept even when the module was not
  // loaded then.
  static const ThemeApi api = [] {
    ThemeApi a;
    if (HMODULE ux = GetModuleHandleA("uxtheme.dll")) {
      a.open = procAddress<ThemeApi::OpenFn>(ux, "OpenThemeData");
      a.close = procAddress<ThemeApi::CloseFn>(ux, "CloseThemeData");
      a.draw = procAddress<ThemeApi::DrawFn>(ux, "DrawThemeBackground");
      // One missing export clears all three pointers, so drawBox needs to test open only.
      if (!a.open || !a.close || !a.draw) a = ThemeApi{};
    }
    return a;
  }();
  return api;
}

void drawBox(HWND list, HDC dc, const RECT& box, CheckState state) {
  const ThemeApi& theme = themeApi();
  // OpenThemeData returns null when no theme applies; that case and a failed theme draw both fall
  // through to DrawFrameControl.
  if (HTHEME data = theme.open ? theme.open(list, L"BUTTON") : nullptr) {
    int part = state == CheckState::Grayed    ? CBS_CHECKEDDISABLED
               : state == CheckState::Checked ? CBS_CHECKEDNORMAL
                                              : CBS_UNCHECKEDNORMAL;
    HRESULT hr = theme.draw(data, dc, BP_CHECKBOX, part, &box, nullptr);
    theme.close(data);
    if (SUCCEEDED(hr)) return;
  }
  UINT flags = DFCS_BUTTONCHECK;
  if (state != CheckState::Unchecked) flags |= DFCS_CHECKED;
  if (state == CheckState::Grayed) flags |= DFCS_INACTIVE;
  RECT r = box;
  DrawFrameControl(dc, &r, DFC_BUTTON, flags);
}

UINT listDpi(HWND list) {
  auto dpi = static_cast<UINT>(reinterpret_cast<UINT_PTR>(GetPropA(list, kDpiProperty)));
  return dpi ? dpi : kDefaultDpi;
}

RECT boxInItem(HWND list, const RECT& item) {
  UINT dpi = listDpi(list);
  int size = scaleToDpi(kBoxSize, dpi), left = item.left + scaleToDpi(kBoxLeft, dpi);
  int top = item.top + (item.bottom - item.top - size) / 2;
  return RECT{left, top, left + size, top + size};
}

int itemCount(HWND list) { return static_cast<int>(SendMessageA(list, LB_GETCOUNT, 0, 0)); }

void toggle(HWND list, int index) {
  // LB_GETCURSEL gives -1 when nothing is selected, so Space then changes nothing and sends no
  // notification.
  if (index < 0 || index >= itemCount(list)) return;
  CheckState next = checkListState(list, index) == CheckState::Checked ? CheckState::Unchecked : CheckState::Checked;
  // The state is stored before the parent hears of it, so its handler reads the new value and can
  // overwrite it.
  checkListSetState(list, index, next);
  SendMessageA(GetParent(list), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(list), kCheckListToggled),
               reinterpret_cast<LPARAM>(list));
}

// The item whose box holds the point, or -1.
int boxAt(HWND list, POINT p) {
  LRESULT hit = SendMessageA(list, LB_ITEMFROMPOINT, 0, MAKELPARAM(p.x, p.y));
  // The high word is nonzero when the point lies outside the client area.
  if (HIWORD(hit)) return -1;
  int index = LOWORD(hit);
  // A point below the last row still yields the nearest item, so the hit counts only if the box
  // itself holds it.
  RECT box = checkListBoxRect(list, index);
  InflateRect(&box, 1, 1);
  return PtInRect(&box, p) ? index : -1;
}

LRESULT CALLBACK listProc(HWND list, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto old = reinterpret_cast<WNDPROC>(GetPropA(list, kOldProcProperty));
  if (!old) return DefWindowProcA(list, msg, wParam, lParam);
  switch (msg) {
    case WM_KEYDOWN:
      // A held key toggles once.
      if (wParam == VK_SPACE) {
        if (!(lParam & (1 << 30))) toggle(list, static_cast<int>(SendMessageA(list, LB_GETCURSEL, 0, 0)));
        return 0;
      }
      break;
    case WM_CHAR:
      if (wParam == ' ') return 0;  // not a search for an item starting with a blank
      break;
    case WM_GETOBJECT:
      if (LRESULT r = answerGetObject(list, wParam, lParam, AccessibleKind::CheckList)) return r;
      break;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      // The list selects the item first, then the box changes, as a check box under the
      // mouse would; a double click on a box is its second click.
      LRESULT r = CallWindowProcA(old, list, msg, wParam, lParam);
      POINT p = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
      int index = boxAt(list, p);
      if (index >= 0) toggle(list, index);
      return r;
    }
    case WM_NCDESTROY:
      SetWindowLongPtrA(list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(old));
      RemovePropA(list, kOldProcProperty);
      RemovePropA(list, kDpiProperty);
      return CallWindowProcA(old, list, msg, wParam, lParam);
    default:
      break;
  }
  return CallWindowProcA(old, list, msg, wParam, lParam);
}

}  // namespace

void checkListPrepare(HWND list, UINT dpi) {
  SetPropA(list, kDpiProperty, reinterpret_cast<HANDLE>(static_cast<UINT_PTR>(dpi)));
  SendMessageA(list, LB_SETITEMHEIGHT, 0, scaleToDpi(kCheckListItemHeight, dpi));
  if (GetPropA(list, kOldProcProperty)) return;
  LONG_PTR old = GetWindowLongPtrA(list, GWLP_WNDPROC);
  SetPropA(list, kOldProcProperty, reinterpret_cast<HANDLE>(old));
  SetWindowLongPtrA(list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(listProc));
}

int checkListAdd(HWND list, const std::string& text, CheckState state) {
  int index = static_cast<int>(SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str())));
  // LB_ERR and LB_ERRSPACE are negative; they go back to the caller and no state is written.
  if (index >= 0) SendMessageA(list, LB_SETITEMDATA, static_cast<WPARAM>(index), static_cast<LPARAM>(state));
  return index;
}

CheckState checkListState(HWND list, int index) {
  LRESULT v = SendMessageA(list, LB_GETITEMDATA, static_cast<WPARAM>(index), 0);
  // A failed read gives LB_ERR, which counts as unchecked, like any value other than 1 and 2.
  return v == 1 ? CheckState::Checked : v == 2 ? CheckState::Grayed : CheckState::Unchecked;
}

void checkListSetState(HWND list, int index, CheckState state) {
  SendMessageA(list, LB_SETITEMDATA, static_cast<WPARAM>(index), static_cast<LPARAM>(state));
  notifyStateChange(list, index + 1);
  RECT r;
  if (SendMessageA(list, LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&r)) != LB_ERR)
    InvalidateRect(list, &r, FALSE);
}

RECT checkListBoxRect(HWND list, int index) {
  RECT r = {};
  if (index < 0 || index >= itemCount(list) ||
      SendMessageA(list, LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&r)) == LB_ERR)
    return RECT{};
  return boxInItem(list, r);
}

void checkListDrawItem(const DRAWITEMSTRUCT& di) {
  if (di.itemID == static_cast<UINT>(-1)) return;
  HDC dc = di.hDC;
  RECT r = di.rcItem;
  bool selected = (di.itemState & ODS_SELECTED) != 0;
  FillRect(dc, &r, GetSysColorBrush(COLOR_WINDOW));
  RECT box = boxInItem(di.hwndItem, r);
  drawBox(di.hwndItem, dc, box, static_cast<CheckState>(di.itemData));
  int length = static_cast<int>(SendMessageA(di.hwndItem, LB_GETTEXTLEN, di.itemID, 0));
  std::vector<char> text(static_cast<size_t>(length > 0 ? length : 0) + 1, '\0');
  SendMessageA(di.hwndItem, LB_GETTEXT, di.itemID, reinterpret_cast<LPARAM>(text.data()));
  if (length < 0) length = 0;
  RECT label = {box.right + scaleToDpi(3, listDpi(di.hwndItem)), r.top, r.right, r.bottom};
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
