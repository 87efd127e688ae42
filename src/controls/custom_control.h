// What our custom controls share: a window class whose state lives in the window's extra
// bytes, and one paint function taking an HDC that serves both WM_PAINT and WM_PRINTCLIENT,
// so a control renders the same on screen and off-screen.
#pragma once

#include <windows.h>

namespace tw {

using PaintFunction = void (*)(HWND, HDC);

void registerCustomControlClass(HINSTANCE instance, const char* className, WNDPROC proc, int extraBytes);

// Answers WM_ERASEBKGND (the paint covers every pixel), WM_PAINT and WM_PRINTCLIENT with
// paint; false for every other message.
bool handlePaintMessages(HWND hwnd, UINT msg, WPARAM wParam, PaintFunction paint, LRESULT& result);

}  // namespace tw
