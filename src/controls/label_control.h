// A transparent one-line label over a painted background, with an optional shadow one pixel
// toward the upper left ("TwLabel"). Its text is the window text; its font, colours and
// alignment are set through the functions below. With auto size on, the label sizes itself to
// its text (plus the shadow) whenever text or font change.
#pragma once

#include <windows.h>

namespace tw {

constexpr char kLabelClass[] = "TwLabel";

enum class LabelAlign { Left = 0, Center = 1, Right = 2 };

void registerLabelClass(HINSTANCE instance);

// The label takes ownership of the font.
void labelSetFont(HWND label, HFONT font);
void labelSetColor(HWND label, COLORREF color);
// CLR_INVALID switches the shadow off.
void labelSetShadow(HWND label, COLORREF shadowColor);
void labelSetAlign(HWND label, LabelAlign align);
void labelSetAutoSize(HWND label, bool on);
// Width and height of the text as drawn (shadow included).
SIZE labelTextExtent(HWND label);

}  // namespace tw
