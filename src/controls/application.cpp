#include "controls/application.h"

#include <algorithm>
#include <vector>

#include "controls/display_scale.h"

namespace tw {

namespace {

const char kApplicationClass[] = "TwApplication";

BOOL CALLBACK collectEnabledWindow(HWND hwnd, LPARAM lParam) {
  auto* list = reinterpret_cast<std::vector<HWND>*>(lParam);
  if (IsWindowVisible(hwnd) && IsWindowEnabled(hwnd)) list->push_back(hwnd);
  return TRUE;
}

LRESULT CALLBACK applicationProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

}  // namespace

Application& Application::instance() {
  static Application app;
  return app;
}

void Application::initialize(HINSTANCE instance, const std::string& title) {
  instance_ = instance;
  title_ = title;
  enableDisplayScale();
  WNDCLASSA wc = {};
  wc.lpfnWndProc = applicationProc;
  wc.hInstance = instance;
  wc.lpszClassName = kApplicationClass;
  RegisterClassA(&wc);
  // A window without size that carries the title in the task bar; the forms it owns have no
  // task-bar buttons of their own.
  handle_ = CreateWindowExA(WS_EX_APPWINDOW, kApplicationClass, title.c_str(), WS_POPUP, 0, 0, 0, 0, nullptr,
                            nullptr, instance, nullptr);
  ShowWindow(handle_, SW_SHOWNOACTIVATE);
}

int Application::messageBox(const std::string& text, const std::string& title, UINT flags) {
  // The box disables only its owner; the forms must not take a second click meanwhile.
  HWND active = GetActiveWindow();
  std::vector<HWND> disabled;
  EnumThreadWindows(GetCurrentThreadId(), collectEnabledWindow, reinterpret_cast<LPARAM>(&disabled));
  for (HWND w : disabled) {
    if (w != handle_) EnableWindow(w, FALSE);
  }
  int answer = MessageBoxA(handle_, text.c_str(), title.c_str(), flags | MB_TOPMOST);
  for (HWND w : disabled) {
    if (w != handle_ && IsWindow(w)) EnableWindow(w, TRUE);
  }
  // The keyboard goes back to the window that asked, not to the box's owner.
  if (active && active != handle_ && IsWindow(active) && IsWindowVisible(active)) SetForegroundWindow(active);
  return answer;
}

void Application::addModeless(HWND dialog) { modeless_.push_back(dialog); }

void Application::removeModeless(HWND dialog) {
  modeless_.erase(std::remove(modeless_.begin(), modeless_.end(), dialog), modeless_.end());
}

bool Application::isDialogMessage(MSG& msg) {
  for (HWND d : modeless_) {
    if (IsWindow(d) && (d == msg.hwnd || IsChild(d, msg.hwnd))) return IsDialogMessageA(d, &msg) != FALSE;
  }
  return false;
}

void Application::run() {
  MSG msg;
  while (!terminated_) {
    if (idle_ && !PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
      if (!idle_()) idle_ = nullptr;
      continue;
    }
    BOOL got = GetMessageA(&msg, nullptr, 0, 0);
    if (got == 0 || got == -1) {
      terminated_ = true;
      break;
    }
    if (!isDialogMessage(msg)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
  }
}

void Application::processPendingMessages() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      terminated_ = true;
      // The outer loops see the flag; one more WM_QUIT wakes a GetMessage that waits.
      PostQuitMessage(0);
      return;
    }
    if (!isDialogMessage(msg)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
  }
}

void Application::terminate() {
  // No WM_QUIT: it would end every modal box still to come before control is back in the
  // loop (the installation's abort question after a confirmed cancel). The loops test the
  // flag after each message; the empty message wakes one that waits.
  if (!terminated_ && handle_) PostMessageA(handle_, WM_NULL, 0, 0);
  terminated_ = true;
}

void processPendingMessages() { Application::instance().processPendingMessages(); }

}  // namespace tw
