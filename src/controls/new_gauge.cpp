/*
 * Draws a sunken bar with its percentage written across it, and holds the range and position
 * behind it. Each gauge window has two slots in its extra bytes: a heap-allocated NewGaugeState,
 * living from WM_NCCREATE to WM_NCDESTROY, and the font handle. A setter that changes a value
 * stores it and repaints before it returns. Painting composes the full picture twice, once in each
 * colour pairing, and joins the two at the bar's end. The class must be registered before
 * createNewGauge can make a window.
 */
#include "controls/new_gauge.h"

#include <cmath>

#include "controls/accessible.h"
#include "controls/custom_control.h"
#include "controls/high_contrast.h"
#include "util/text.h"

namespace tw {

namespace {

NewGaugeState* stateOf(HWND hwnd) { return reinterpret_cast<NewGaugeState*>(GetWindowLongPtrA(hwnd, 0)); }

// The setters and newGaugeState throw for a window without a state, while the window procedure's
// value queries answer 0 and painting does nothing.
NewGaugeState& checkedState(HWND hwnd) {
  NewGaugeState* st = stateOf(hwnd);
  if (!st) throw EInvalidOperation("not a gauge");
  return *st;
}

// RDW_UPDATENOW has the window painted before the call returns, so the bar moves even while the
// caller is busy and pumps no messages.
void repaintNow(HWND hwnd) { RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW); }

std::string rangeMessage(int64_t low, int64_t high) {
  return "Value must be between " + toDecimal(low) + " and " + toDecimal(high);
}

// Fills a bitmap-sized DC with one colour and writes the text into it in the other.
void composeLayer(HDC dc, int w, int h, COLORREF fill, COLORREF textColor, const NewGaugeState& st,
                  const std::string& text, HFONT font) {
  HBRUSH brush = CreateSolidBrush(fill);
  HPEN pen = CreatePen(PS_SOLID, 1, fill);
  HGDIOBJ oldBrush = SelectObject(dc, brush);
  HGDIOBJ oldPen = SelectObject(dc, pen);
  Rectangle(dc, 0, 0, w, h);
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  DeleteObject(brush);
  DeleteObject(pen);
  if (!st.showText) return;
  HGDIOBJ oldFont = SelectObject(dc, font ? static_cast<HGDIOBJ>(font) : GetStockObject(DEFAULT_GUI_FONT));
  SIZE ext = {0, 0};
  GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &ext);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, textColor);
  // Both layers get the text at the same spot, which lets the joined halves form one unbroken
  // text. With w 96 and a text 31 pixels wide it starts at 48 - 15 = 33.
  TextOutA(dc, w / 2 - ext.cx / 2, h / 2 - ext.cy / 2, text.c_str(), static_cast<int>(text.size()));
  SelectObject(dc, oldFont);
}

LRESULT CALLBACK gaugeProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  LRESULT painted;
  if (handlePaintMessages(hwnd, msg, wParam, paintNewGauge, painted)) return painted;
  switch (msg) {
    case WM_NCCREATE:
      SetWindowLongPtrA(hwnd, 0, reinterpret_cast<LONG_PTR>(new NewGaugeState()));
      SetWindowLongPtrA(hwnd, sizeof(LONG_PTR), 0);
      break;
    case WM_NCDESTROY:
      delete stateOf(hwnd);
      SetWindowLongPtrA(hwnd, 0, 0);
      break;
    case WM_SETFONT:
      // The gauge only keeps the handle; the font remains the sender's to delete and must outlive
      // its use here.
      SetWindowLongPtrA(hwnd, sizeof(LONG_PTR), static_cast<LONG_PTR>(wParam));
      if (LOWORD(lParam)) repaintNow(hwnd);
      return 0;
    case WM_GETFONT:
      return GetWindowLongPtrA(hwnd, sizeof(LONG_PTR));
    case WM_GETOBJECT:
      if (LRESULT r = answerGetObject(hwnd, wParam, lParam, AccessibleKind::Gauge)) return r;
      break;
    case kGaugeGetMinValue:
      return stateOf(hwnd) ? stateOf(hwnd)->minValue : 0;
    case kGaugeGetMaxValue:
      return stateOf(hwnd) ? stateOf(hwnd)->maxValue : 0;
    case kGaugeGetProgress:
      return stateOf(hwnd) ? stateOf(hwnd)->progress : 0;
    case kGaugeGetPaintCount:
      return stateOf(hwnd) ? static_cast<LRESULT>(stateOf(hwnd)->paintCount) : 0;
    default:
      break;
  }
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

}  // namespace

void registerNewGaugeClass(HINSTANCE instance) {
  registerCustomControlClass(instance, kNewGaugeClass, gaugeProc, 2 * sizeof(LONG_PTR));  // state, font
}

HWND createNewGauge(HWND parent, int id, int x, int y) {
  HWND h = CreateWindowExA(0, kNewGaugeClass, "", WS_CHILD | WS_VISIBLE, x, y, kNewGaugeDefaultWidth,
                           kNewGaugeDefaultHeight, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                           reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(parent, GWLP_HINSTANCE)), nullptr);
  if (h && parent) SendMessageA(h, WM_SETFONT, SendMessageA(parent, WM_GETFONT, 0, 0), FALSE);
  return h;
}

const NewGaugeState& newGaugeState(HWND gauge) { return checkedState(gauge); }

void newGaugeSetProgress(HWND gauge, int32_t value) {
  NewGaugeState& st = checkedState(gauge);
  // Out-of-range values are clamped, not refused: in a range of 0 to 100, 130 becomes 100. If that
  // equals the current progress, there is no repaint and no notification.
  int32_t v = value < st.minValue ? st.minValue : value > st.maxValue ? st.maxValue : value;
  if (v == st.progress) return;
  st.progress = v;
  repaintNow(gauge);
  notifyValueChange(gauge);
}

void newGaugeSetMinValue(HWND gauge, int32_t value) {
  NewGaugeState& st = checkedState(gauge);
  if (value == st.minValue) return;
  // Thrown before anything is stored. To move a range from 0-100 up to 200-300, the maximum must
  // go first, since a minimum of 200 would exceed the old maximum.
  if (value > st.maxValue) throw EInvalidOperation(rangeMessage(-2147483647, static_cast<int64_t>(st.maxValue) - 1));
  st.minValue = value;
  if (st.progress < value) st.progress = value;
  repaintNow(gauge);
}

void newGaugeSetMaxValue(HWND gauge, int32_t value) {
  NewGaugeState& st = checkedState(gauge);
  if (value == st.maxValue) return;
  if (value < st.minValue) throw EInvalidOperation(rangeMessage(static_cast<int64_t>(st.minValue) + 1, 2147483647));
  st.maxValue = value;
  if (st.progress > value) st.progress = value;
  repaintNow(gauge);
}

void newGaugeSetShowText(HWND gauge, bool value) {
  NewGaugeState& st = checkedState(gauge);
  if (value == st.showText) return;
  st.showText = value;
  repaintNow(gauge);
}

void newGaugeSetForeColor(HWND gauge, COLORREF value) {
  NewGaugeState& st = checkedState(gauge);
  if (value == st.foreColor) return;
  st.foreColor = value;
  repaintNow(gauge);
}

void newGaugeSetBackColor(HWND gauge, COLORREF value) {
  NewGaugeState& st = checkedState(gauge);
  if (value == st.backColor) return;
  st.backColor = value;
  repaintNow(gauge);
}

std::string newGaugeText(const NewGaugeState& st) {
  if (st.maxValue == st.minValue) return "error";
  // Doubles keep the differences from overflowing when the range spans most of the 32-bit
  // integers. The percentage is cut, not rounded: progress 2 in a range of 0 to 3 gives 66 %, and
  // 100 % appears only at the maximum.
  double fraction = (static_cast<double>(st.progress) - st.minValue) / (static_cast<double>(st.maxValue) - st.minValue);
  return std::to_string(static_cast<long long>(std::trunc(fraction * 100.0))) + " %";
}

void paintNewGauge(HWND gauge, HDC dc) {
  NewGaugeState* st = stateOf(gauge);
  if (!st) return;
  ++st->paintCount;
  RECT r;
  GetClientRect(gauge, &r);
  DrawEdge(dc, &r, EDGE_SUNKEN, BF_RECT);
  // The sunken edge takes two pixels on each side, so a 100 by 20 gauge leaves 96 by 16 for the
  // bar.
  RECT inner = {r.left + 2, r.top + 2, r.right - 2, r.bottom - 2};
  int w = r.right - 4, h = r.bottom - 4;
  if (w <= 0 || h <= 0) return;
  std::string text = newGaugeText(*st);
  HFONT font = reinterpret_cast<HFONT>(GetWindowLongPtrA(gauge, sizeof(LONG_PTR)));

  HDC dcA = CreateCompatibleDC(dc);
  HDC dcB = CreateCompatibleDC(dc);
  HBITMAP bmA = CreateCompatibleBitmap(dc, w, h);
  HBITMAP bmB = CreateCompatibleBitmap(dc, w, h);
  HGDIOBJ oldA = SelectObject(dcA, bmA);
  HGDIOBJ oldB = SelectObject(dcB, bmB);
  if (highContrast()) {
    // The theme's selection colours for the bar, its window colours for the rest.
    composeLayer(dcA, w, h, GetSysColor(COLOR_HIGHLIGHT), GetSysColor(COLOR_HIGHLIGHTTEXT), *st, text, font);
    composeLayer(dcB, w, h, GetSysColor(COLOR_WINDOW), GetSysColor(COLOR_WINDOWTEXT), *st, text, font);
  } else {
    composeLayer(dcA, w, h, st->foreColor, st->backColor, *st, text, font);
    composeLayer(dcB, w, h, st->backColor, st->foreColor, *st, text, font);
  }

  int length = 0;
  if (st->maxValue != st->minValue) {
    // With w 96 and progress 1 in a range of 0 to 3 the bar is 32 pixels long: columns 0 to 31
    // come from dcA, 32 to 95 from dcB. An empty range skips this and shows dcB alone.
    double bar = static_cast<double>(w) * (static_cast<double>(st->progress) - st->minValue) /
                 (static_cast<double>(st->maxValue) - st->minValue);
    length = static_cast<int>(std::trunc(bar));
  }
  if (length > 0) BitBlt(dc, inner.left, inner.top, length, h, dcA, 0, 0, SRCCOPY);
  if (length < w) BitBlt(dc, inner.left + length, inner.top, w - length, h, dcB, length, 0, SRCCOPY);

  // A bitmap should not be deleted while selected into a DC, so the old ones go back first.
  SelectObject(dcA, oldA);
  SelectObject(dcB, oldB);
  DeleteObject(bmA);
  DeleteObject(bmB);
  DeleteDC(dcA);
  DeleteDC(dcB);
}

}  // namespace tw
