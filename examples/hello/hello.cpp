// Hello, the example product that the demo packs and installs: one window that says what it
// is and which version it is.
#include <windows.h>

#include "version.h"

namespace {

const char kClassName[] = "TidewrightHelloWindow";
const char kTitle[] = "Hello " HELLO_VERSION;

LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT: {
      // BeginPaint and EndPaint also mark the update region as drawn; without the pair Windows
      // would keep sending WM_PAINT.
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(window, &paint);
      RECT client;
      GetClientRect(window, &client);
      const char text[] = "Hello " HELLO_VERSION "\r\n\r\nA Tidewright example product.";
      SetBkMode(dc, TRANSPARENT);
      RECT measured = client;
      // DT_CALCRECT draws nothing: it only sets measured to the space the wrapped text needs, so
      // that the second call can place it.
      DrawTextA(dc, text, -1, &measured, DT_CENTER | DT_CALCRECT | DT_WORDBREAK);
      // The client area starts at 0, so measured.bottom is the height of the text: with a client
      // height of 160 and 48 of text, the rectangle moves down by 56.
      OffsetRect(&measured, 0, (client.bottom - measured.bottom) / 2);
      // Measuring may have changed the width, so the full client width is put back for DT_CENTER
      // to centre in.
      measured.left = client.left;
      measured.right = client.right;
      DrawTextA(dc, text, -1, &measured, DT_CENTER | DT_WORDBREAK);
      EndPaint(window, &paint);
      return 0;
    }
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcA(window, message, wParam, lParam);
  }
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show) {
  WNDCLASSA windowClass = {};
  windowClass.lpfnWndProc = windowProc;
  windowClass.hInstance = instance;
  windowClass.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
  windowClass.hIcon = LoadIconA(nullptr, reinterpret_cast<LPCSTR>(IDI_APPLICATION));
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  windowClass.lpszClassName = kClassName;
  if (!RegisterClassA(&windowClass)) return 1;

  HWND window = CreateWindowExA(0, kClassName, kTitle, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                                CW_USEDEFAULT, 360, 200, nullptr, nullptr, instance, nullptr);
  if (!window) return 1;
  ShowWindow(window, show);
  UpdateWindow(window);

  MSG message;
  // GetMessageA returns 0 for WM_QUIT and -1 on failure, so the test for more than 0 ends the loop
  // in both cases.
  while (GetMessageA(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  return static_cast<int>(message.wParam);
}
