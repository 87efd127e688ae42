/*
 * Registers window classes for custom controls and routes their paint messages to one paint
 * function, setting result only when it returns true.
 */
#include "controls/custom_control.h"

namespace tw {

void registerCustomControlClass(HINSTANCE instance, const char* className, WNDPROC proc, int extraBytes) {
  WNDCLASSA wc = {};
  wc.lpfnWndProc = proc;
  wc.cbWndExtra = extraBytes;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
  wc.lpszClassName = className;
  RegisterClassA(&wc);
}

bool handlePaintMessages(HWND hwnd, UINT msg, WPARAM wParam, PaintFunction paint, LRESULT& result) {
  switch (msg) {
    case WM_ERASEBKGND:
      result = 1;
      return true;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // BeginPaint validates the update region; without it WM_PAINT would keep coming.
      HDC dc = BeginPaint(hwnd, &ps);
      paint(hwnd, dc);
      EndPaint(hwnd, &ps);
      result = 0;
      return true;
    }
    // The sender supplies the device context, so no BeginPaint here.
    case WM_PRINTCLIENT:
      paint(hwnd, reinterpret_cast<HDC>(wParam));
      result = 0;
      return true;
    default:
      return false;
  }
}

}  // namespace tw
