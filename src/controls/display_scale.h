// Display scale. The programs ask to be per-monitor DPI aware (v2), else system aware, else
// stay as they were, by what the system offers at run time. Every layout is given at 96 DPI
// and scaled to the DPI of the window's monitor.
#pragma once

#include <windows.h>

namespace tw {

constexpr UINT kDefaultDpi = 96;

// Called once before the first window: the best awareness this system supports.
void enableDisplayScale();

// The DPI the window is laid out for: its monitor's with per-monitor awareness, the system's
// with system awareness, 96 when the process is not aware.
UINT windowDpi(HWND window);

// A 96-DPI length at the DPI.
inline int scaleToDpi(int value, UINT dpi) { return MulDiv(value, static_cast<int>(dpi), kDefaultDpi); }
// A 96-DPI rectangle at the DPI: edges are scaled, so that rectangles that touch keep touching.
RECT scaleRectToDpi(const RECT& r, UINT dpi);
// The LOGFONT height of a font of that many points at the DPI.
inline int fontHeightForDpi(int points, UINT dpi) { return -MulDiv(points, static_cast<int>(dpi), 72); }

// A dialog whose layout and fonts the program scales itself when its DPI changes: the system's
// own rescaling of dialogs (by dialog units) is turned off where it exists.
void keepDialogScaling(HWND dialog);

// The window's children that use `oldFont` take `newFont` (a form's font after a DPI change).
void replaceChildFonts(HWND window, HFONT oldFont, HFONT newFont);

}  // namespace tw
