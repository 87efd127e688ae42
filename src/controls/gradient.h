// The background gradient: the client area in two halves of equal height, the upper one
// blending from top to middle colour, the lower one from middle to bottom colour, drawn as
// horizontal bands one pixel high across the full width.
#pragma once

#include <windows.h>

namespace tw {

struct GradientColors {
  COLORREF top = 0;
  COLORREF middle = 0;
  COLORREF bottom = 0;
};

// The band colour of row y (0-based) of a client area `height` pixels high.
COLORREF gradientRowColor(const GradientColors& colors, int height, int y);

// Paints the part `area` (client coordinates) of the gradient of a client area of
// width x height pixels into dc, whose origin is at `origin` in client coordinates.
void paintGradient(HDC dc, const GradientColors& colors, int height, const RECT& area, POINT origin);

}  // namespace tw
