/*
 * Draws one line of text over whatever the parent paints behind it, and can size the window to
 * that text. Each label window keeps a heap-allocated LabelState in its extra bytes, created at
 * WM_NCCREATE and freed at WM_NCDESTROY; the window procedure and the setter functions reach it
 * through the same slot. A change of text, font or shadow measures the label again, while a change
 * of colour or alignment only repaints it.
 */
#include "controls/label_control.h"

#include <string>

#include "controls/accessible.h"
#include "controls/custom_control.h"
#include "controls/high_contrast.h"
#include "controls/parent_background.h"

namespace tw {

namespace {

struct LabelState {
  HFONT font = nullptr;
  // True only for a font given through labelSetFont; one from WM_SETFONT stays the sender's and is
  // not deleted here.
  bool ownsFont = false;
  COLORREF color = 0;
  COLORREF shadow = CLR_INVALID;
  LabelAlign align = LabelAlign::Left;
  bool autoSize = true;
};

LabelState* stateOf(HWND hwnd) { return reinterpret_cast<LabelState*>(GetWindowLongPtrA(hwnd, 0)); }

std::string textOf(HWND hwnd) {
  int n = GetWindowTextLengthA(hwnd);
  std::string s(static_cast<size_t>(n) + 1, '\0');
  GetWindowTextA(hwnd, s.data(), n + 1);
  s.resize(static_cast<size_t>(n));
  return s;
}

// Measures with the same font choice as paint, so the size fits what is drawn. For example, a text
// of 40 by 13 pixels with a shadow gives 41 by 14.
SIZE measure(HWND hwnd, const LabelState& st) {
  HDC dc = GetDC(hwnd);
  HGDIOBJ old = SelectObject(dc, st.font ? st.font : GetStockObject(DEFAULT_GUI_FONT));
  std::string text = textOf(hwnd);
  SIZE size = {0, 0};
  if (!text.empty()) {
    GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &size);
  } else {
    // Empty text still gets the font's line height, with no text width, so the label does not
    // collapse vertically.
    TEXTMETRICA tm;
    GetTextMetricsA(dc, &tm);
    size.cy = tm.tmHeight;
  }
  SelectObject(dc, old);
  ReleaseDC(hwnd, dc);
  if (st.shadow != CLR_INVALID) {
    size.cx += 1;
    size.cy += 1;
  }
  return size;
}

void applyAutoSize(HWND hwnd) {
  LabelState* st = stateOf(hwnd);
  if (!st || !st->autoSize) return;
  SIZE s = measure(hwnd, *st);
  SetWindowPos(hwnd, nullptr, 0, 0, s.cx, s.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void paint(HWND hwnd, HDC dc) {
  LabelState* st = stateOf(hwnd);
  RECT r;
  GetClientRect(hwnd, &r);
  paintParentBackground(hwnd, dc);
  if (!st) return;
  std::string text = textOf(hwnd);
  HGDIOBJ old = SelectObject(dc, st->font ? st->font : GetStockObject(DEFAULT_GUI_FONT));
  SetBkMode(dc, TRANSPARENT);
  UINT flags = DT_SINGLELINE | DT_NOPREFIX | DT_TOP;
  if (st->align == LabelAlign::Center) flags |= DT_CENTER;
  if (st->align == LabelAlign::Right) flags |= DT_RIGHT;
  RECT textRect = r;
  // A high-contrast theme gets the theme's text colour and no shadow; the text keeps its place.
  const bool plain = highContrast();
  if (st->shadow != CLR_INVALID) {
    // Shadow and text rectangles have the same size, one pixel apart: in a 41 by 14 client area
    // the shadow takes 0,0 to 40,13 and the text 1,1 to 41,14. Centred and right-aligned text thus
    // keeps the same offset.
    RECT shadowRect = {r.left, r.top, r.right - 1, r.bottom - 1};
    SetTextColor(dc, st->shadow);
    if (!plain) DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &shadowRect, flags);
    textRect = RECT{r.left + 1, r.top + 1, r.right, r.bottom};
  }
  SetTextColor(dc, plain ? GetSysColor(COLOR_WINDOWTEXT) : st->color);
  DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &textRect, flags);
  SelectObject(dc, old);
}

LRESULT CALLBACK labelProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  LRESULT painted;
  if (handlePaintMessages(hwnd, msg, wParam, paint, painted)) return painted;
  switch (msg) {
    case WM_NCCREATE:
      SetWindowLongPtrA(hwnd, 0, reinterpret_cast<LONG_PTR>(new LabelState()));
      break;
    case WM_NCDESTROY: {
      LabelState* st = stateOf(hwnd);
      if (st && st->ownsFont && st->font) DeleteObject(st->font);
      delete st;
      SetWindowLongPtrA(hwnd, 0, 0);
      break;
    }
    case WM_SETTEXT: {
      // The default procedure stores the text first, since the measuring reads it back from the
      // window.
      LRESULT r = DefWindowProcA(hwnd, msg, wParam, lParam);
      applyAutoSize(hwnd);
      InvalidateRect(hwnd, nullptr, FALSE);
      return r;
    }
    case WM_SETFONT: {
      LabelState* st = stateOf(hwnd);
      if (st) {
        // An owned font goes when another replaces it; the flag then drops so that the sender's
        // font survives the label.
        if (st->ownsFont && st->font) DeleteObject(st->font);
        st->font = reinterpret_cast<HFONT>(wParam);
        st->ownsFont = false;
        applyAutoSize(hwnd);
        if (LOWORD(lParam)) InvalidateRect(hwnd, nullptr, FALSE);
      }
      return 0;
    }
    case WM_GETFONT: {
      LabelState* st = stateOf(hwnd);
      return reinterpret_cast<LRESULT>(st ? st->font : nullptr);
    }
    case WM_NCHITTEST:
      // Clicks go to the parent, which hands them to its click handler.
      return HTTRANSPARENT;
    case WM_GETOBJECT:
      if (LRESULT r = answerGetObject(hwnd, wParam, lParam, AccessibleKind::Label)) return r;
      break;
    default:
      break;
  }
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

}  // namespace

void registerLabelClass(HINSTANCE instance) {
  registerCustomControlClass(instance, kLabelClass, labelProc, sizeof(LONG_PTR));
}

void labelSetFont(HWND label, HFONT font) {
  LabelState* st = stateOf(label);
  if (!st) return;
  if (st->ownsFont && st->font) DeleteObject(st->font);
  st->font = font;
  // From here on the next font change or WM_NCDESTROY deletes the font.
  st->ownsFont = true;
  applyAutoSize(label);
  InvalidateRect(label, nullptr, FALSE);
}

void labelSetColor(HWND label, COLORREF color) {
  if (LabelState* st = stateOf(label)) st->color = color;
  InvalidateRect(label, nullptr, FALSE);
}

void labelSetShadow(HWND label, COLORREF shadowColor) {
  if (LabelState* st = stateOf(label)) st->shadow = shadowColor;
  applyAutoSize(label);
  InvalidateRect(label, nullptr, FALSE);
}

void labelSetAlign(HWND label, LabelAlign align) {
  // With auto size on, the width equals the text's, so alignment shows only in a label wider than
  // its text.
  if (LabelState* st = stateOf(label)) st->align = align;
  InvalidateRect(label, nullptr, FALSE);
}

void labelSetAutoSize(HWND label, bool on) {
  if (LabelState* st = stateOf(label)) st->autoSize = on;
  applyAutoSize(label);
}

SIZE labelTextExtent(HWND label) {
  LabelState* st = stateOf(label);
  return st ? measure(label, *st) : SIZE{0, 0};
}

}  // namespace tw
