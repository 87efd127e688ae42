/*
 * Blends row by row, each row's colour depending only on its position and the full height, so
 * repainting a part gives the same colours as painting the whole.
 */
#include "controls/gradient.h"

namespace tw {

namespace {

// Dividing by steps - 1 makes the last step land exactly on `to`: 0 to 100 in 5 steps gives 50 at
// step 2 and 100 at step 4.
int blend(int from, int to, int step, int steps) {
  if (steps <= 1) return from;
  return from + (to - from) * step / (steps - 1);
}

COLORREF blendColor(COLORREF a, COLORREF b, int step, int steps) {
  return RGB(blend(GetRValue(a), GetRValue(b), step, steps), blend(GetGValue(a), GetGValue(b), step, steps),
             blend(GetBValue(a), GetBValue(b), step, steps));
}

}  // namespace

COLORREF gradientRowColor(const GradientColors& colors, int height, int y) {
  // An odd height gives its extra row to the lower part: of 5 rows, 0-1 are upper and 2-4 lower.
  int upper = height / 2;
  int lower = height - upper;
  if (y < upper) return blendColor(colors.top, colors.middle, y, upper);
  return blendColor(colors.middle, colors.bottom, y - upper, lower);
}

void paintGradient(HDC dc, const GradientColors& colors, int height, const RECT& area, POINT origin) {
  int top = area.top < 0 ? 0 : area.top;
  int bottom = area.bottom > height ? height : area.bottom;
  COLORREF current = CLR_INVALID;
  HBRUSH brush = nullptr;
  for (int y = top; y < bottom; ++y) {
    COLORREF c = gradientRowColor(colors, height, y);
    if (c != current) {
      if (brush) DeleteObject(brush);
      brush = CreateSolidBrush(c);
      current = c;
    }
    RECT band = {area.left - origin.x, y - origin.y, area.right - origin.x, y + 1 - origin.y};
    FillRect(dc, &band, brush);
  }
  if (brush) DeleteObject(brush);
}

}  // namespace tw
