#include "controls/display_scale.h"

namespace tw {

namespace {

// Not in every SDK's headers; the values are the system's.
using DpiContext = HANDLE;
const DpiContext kPerMonitorAwareV2 = reinterpret_cast<DpiContext>(static_cast<INT_PTR>(-4));
const DpiContext kPerMonitorAware = reinterpret_cast<DpiContext>(static_cast<INT_PTR>(-3));
constexpr int kDdcDisableAll = 1;

template <typename Fn>
Fn user32Function(const char* name) {
  HMODULE user32 = GetModuleHandleA("user32.dll");
  return user32 ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(user32, name))) : nullptr;
}

using SetContextFn = BOOL(WINAPI*)(DpiContext);
using SetAwareFn = BOOL(WINAPI*)();
using DpiForWindowFn = UINT(WINAPI*)(HWND);
using DialogBehaviourFn = BOOL(WINAPI*)(HWND, int, int);

struct ChildFonts {
  HFONT oldFont;
  HFONT newFont;
};

BOOL CALLBACK replaceChildFont(HWND child, LPARAM lParam) {
  const auto* fonts = reinterpret_cast<const ChildFonts*>(lParam);
  if (reinterpret_cast<HFONT>(SendMessageA(child, WM_GETFONT, 0, 0)) == fonts->oldFont)
    SendMessageA(child, WM_SETFONT, reinterpret_cast<WPARAM>(fonts->newFont), TRUE);
  return TRUE;
}

}  // namespace

void enableDisplayScale() {
  // The manifest asks for per-monitor v2 awareness; a system that did not read it (or knows only
  // an older form) is asked here, from the best form down. Each call fails once awareness is set.
  if (auto setContext = user32Function<SetContextFn>("SetProcessDpiAwarenessContext")) {
    if (setContext(kPerMonitorAwareV2) || setContext(kPerMonitorAware)) return;
  }
  if (auto setAware = user32Function<SetAwareFn>("SetProcessDPIAware")) setAware();
}

UINT windowDpi(HWND window) {
  static const auto dpiForWindow = user32Function<DpiForWindowFn>("GetDpiForWindow");
  if (dpiForWindow && window) {
    UINT dpi = dpiForWindow(window);
    if (dpi) return dpi;
  }
  // Without the call, the screen's DPI is the system's as this process sees it: 96 unless aware.
  HDC dc = GetDC(nullptr);
  int dpi = dc ? GetDeviceCaps(dc, LOGPIXELSY) : 0;
  if (dc) ReleaseDC(nullptr, dc);
  return dpi > 0 ? static_cast<UINT>(dpi) : kDefaultDpi;
}

void keepDialogScaling(HWND dialog) {
  static const auto setBehaviour = user32Function<DialogBehaviourFn>("SetDialogDpiChangeBehavior");
  if (setBehaviour) setBehaviour(dialog, kDdcDisableAll, kDdcDisableAll);
}

RECT scaleRectToDpi(const RECT& r, UINT dpi) {
  return RECT{scaleToDpi(r.left, dpi), scaleToDpi(r.top, dpi), scaleToDpi(r.right, dpi), scaleToDpi(r.bottom, dpi)};
}

void replaceChildFonts(HWND window, HFONT oldFont, HFONT newFont) {
  ChildFonts fonts{oldFont, newFont};
  EnumChildWindows(window, replaceChildFont, reinterpret_cast<LPARAM>(&fonts));
}

}  // namespace tw
