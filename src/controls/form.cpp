#include "controls/form.h"

#include <exception>
#include <vector>

#include "controls/application.h"
#include "controls/display_scale.h"
#include "util/error.h"

namespace tw {

namespace {

struct CreateContext {
  Form* form;
};

BOOL CALLBACK collectEnabledWindow(HWND hwnd, LPARAM lParam) {
  auto* list = reinterpret_cast<std::vector<HWND>*>(lParam);
  if (IsWindowVisible(hwnd) && IsWindowEnabled(hwnd)) list->push_back(hwnd);
  return TRUE;
}

}  // namespace

void reportUnexpectedError(const char* what) {
  MessageBoxA(nullptr, what, Application::instance().title().c_str(), MB_OK | MB_ICONSTOP | MB_TASKMODAL);
}

Form::~Form() {
  if (hwnd_ && IsWindow(hwnd_)) {
    Application::instance().removeModeless(hwnd_);
    DestroyWindow(hwnd_);
  }
  if (font_) DeleteObject(font_);
}

void Form::create(int templateId, HWND parent) {
  templateId_ = templateId;
  HINSTANCE inst = Application::instance().moduleInstance();
  auto layout = readDialogLayout(inst, templateId);
  if (!layout) throw Error("dialog template " + std::to_string(templateId) + " is missing");
  layout_ = *layout;
  CreateContext ctx{this};
  HWND h = CreateDialogParamA(inst, MAKEINTRESOURCEA(templateId), parent, dialogProc, reinterpret_cast<LPARAM>(&ctx));
  if (!h) throw Error("cannot create the window of template " + std::to_string(templateId));
  if (!(GetWindowLongA(h, GWL_STYLE) & WS_CHILD)) Application::instance().addModeless(h);
}

INT_PTR CALLBACK Form::dialogProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  Form* form = nullptr;
  if (msg == WM_INITDIALOG) {
    form = reinterpret_cast<CreateContext*>(lParam)->form;
    form->hwnd_ = hwnd;
    SetWindowLongPtrA(hwnd, DWLP_USER, reinterpret_cast<LONG_PTR>(form));
  } else {
    form = reinterpret_cast<Form*>(GetWindowLongPtrA(hwnd, DWLP_USER));
  }
  if (!form) return FALSE;
  try {
    return form->dispatch(msg, wParam, lParam);
  } catch (const std::exception& e) {
    reportUnexpectedError(e.what());
  } catch (...) {
    reportUnexpectedError("Unexpected error.");
  }
  return FALSE;
}

INT_PTR Form::dispatch(UINT msg, WPARAM wParam, LPARAM lParam) {
  INT_PTR result = FALSE;
  if (msg == WM_INITDIALOG) {
    dpi_ = windowDpi(hwnd_);
    keepDialogScaling(hwnd_);
    applyPixelLayout(hwnd_, layout_, dpi_);
    formCreate();
    return FALSE;  // the focus is set where the form wants it
  }
  if (handleMessage(msg, wParam, lParam, result)) return result;
  switch (msg) {
    case WM_DPICHANGED:
      if (!(GetWindowLongA(hwnd_, GWL_STYLE) & WS_CHILD) && LOWORD(wParam) != 0) {
        applyDpi(LOWORD(wParam));
        // The system's place on the new monitor, with the size the layout gave.
        if (const RECT* suggested = reinterpret_cast<const RECT*>(lParam))
          SetWindowPos(hwnd_, nullptr, suggested->left, suggested->top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      }
      return TRUE;
    case WM_COMMAND:
      if (lParam != 0 || HIWORD(wParam) == 0 || HIWORD(wParam) == 1) {
        int id = LOWORD(wParam);
        if (id == IDCANCEL && lParam == 0) {
          // Escape and the close box both arrive as IDCANCEL without a control.
          SendMessageA(hwnd_, WM_CLOSE, 0, 0);
          return TRUE;
        }
        command(id, HIWORD(wParam), reinterpret_cast<HWND>(lParam));
        return TRUE;
      }
      break;
    case WM_SYSCOLORCHANGE:
      // A theme switched on or off: our own painting follows it.
      RedrawWindow(hwnd_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
      return FALSE;
    case WM_CLOSE:
      if (formCloseQuery()) {
        if (modal_)
          closeModal(IDCANCEL);
        else
          hide();
      }
      return TRUE;
    default:
      break;
  }
  return FALSE;
}

bool Form::handleMessage(UINT, WPARAM, LPARAM, INT_PTR&) { return false; }

void Form::applyDpi(UINT dpi) {
  if (!hwnd_ || dpi == 0) return;
  if (dpi != dpi_) {
    if (HFONT font = createDialogFont(layout_.font, dpi)) {
      HFONT old = reinterpret_cast<HFONT>(SendMessageA(hwnd_, WM_GETFONT, 0, 0));
      replaceChildFonts(hwnd_, old, font);
      SendMessageA(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
      if (font_) DeleteObject(font_);
      font_ = font;
    }
    dpi_ = dpi;
  }
  RECT before;
  GetWindowRect(hwnd_, &before);
  applyPixelLayout(hwnd_, layout_, dpi_);
  // Centring belongs to the creation; a form laid out anew stays where it is.
  if ((layout_.style & DS_CENTER) && !(GetWindowLongA(hwnd_, GWL_STYLE) & WS_CHILD))
    SetWindowPos(hwnd_, nullptr, before.left, before.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  dpiChanged();
  InvalidateRect(hwnd_, nullptr, TRUE);
}

void Form::show() { ShowWindow(hwnd_, SW_SHOW); }

void Form::hide() { ShowWindow(hwnd_, SW_HIDE); }

int Form::showModal() {
  Application& app = Application::instance();
  HWND active = GetActiveWindow();
  std::vector<HWND> disabled;
  EnumThreadWindows(GetCurrentThreadId(), collectEnabledWindow, reinterpret_cast<LPARAM>(&disabled));
  for (HWND w : disabled) {
    if (w != hwnd_) EnableWindow(w, FALSE);
  }
  modal_ = true;
  modalResult_ = 0;
  ShowWindow(hwnd_, SW_SHOW);
  // Above the windows it disables, always-on-top ones shown after it was made included:
  // showing alone does not raise a window everywhere (not under Wine without a window manager,
  // where an always-on-top form also needs HWND_TOPMOST to pass the others).
  bool onTop = (GetWindowLongA(hwnd_, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
  SetWindowPos(hwnd_, onTop ? HWND_TOPMOST : HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  SetForegroundWindow(hwnd_);
  // The keyboard starts at the first control in tab order, so Enter and Space act on it.
  HWND focused = GetFocus();
  if (!focused || (focused != hwnd_ && !IsChild(hwnd_, focused))) {
    if (HWND first = GetNextDlgTabItem(hwnd_, nullptr, FALSE)) SendMessageA(hwnd_, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(first), TRUE);
  }
  MSG msg;
  while (modalResult_ == 0 && !app.terminated()) {
    BOOL got = GetMessageA(&msg, nullptr, 0, 0);
    if (got == 0 || got == -1) {
      app.terminate();
      break;
    }
    if (!app.isDialogMessage(msg)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
  }
  for (HWND w : disabled) {
    if (w != hwnd_ && IsWindow(w)) EnableWindow(w, TRUE);
  }
  // The keyboard goes back to the window that opened the form, where it left its focus, before
  // the form hides, so the system need not pick another window meanwhile.
  if (active && active != hwnd_ && IsWindow(active) && IsWindowVisible(active) && !app.terminated())
    SetForegroundWindow(active);
  ShowWindow(hwnd_, SW_HIDE);
  modal_ = false;
  return modalResult_;
}

void Form::closeModal(int result) { modalResult_ = result == 0 ? IDCANCEL : result; }

void Form::update() { RedrawWindow(hwnd_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN); }

std::string readWindowText(HWND window) {
  int n = GetWindowTextLengthA(window);
  std::string s(static_cast<size_t>(n) + 1, '\0');
  GetWindowTextA(window, s.data(), n + 1);
  s.resize(static_cast<size_t>(n));
  return s;
}

std::string Form::caption() const { return readWindowText(hwnd_); }

void Form::setCaption(const std::string& text) { SetWindowTextA(hwnd_, text.c_str()); }

std::string Form::itemText(int id) const { return readWindowText(item(id)); }

void Form::setItemText(int id, const std::string& text) { SetDlgItemTextA(hwnd_, id, text.c_str()); }

bool Form::focus() {
  if (!hwnd_ || !IsWindowVisible(hwnd_) || !IsWindowEnabled(hwnd_)) return false;
  SetForegroundWindow(hwnd_);
  SetActiveWindow(hwnd_);
  return true;
}

}  // namespace tw
