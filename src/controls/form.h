// A form: a C++ object over a dialog template whose window procedure hands every message to
// handleMessage. Forms are created hidden, once, and live until the program ends. Modeless
// forms run in the application's one loop; showModal runs a loop of its own until the form
// sets a modal result or the program terminates. No exception leaves the dialog procedure.
#pragma once

#include <windows.h>

#include <string>

#include "controls/dialog_template.h"

namespace tw {

// The text of any window or control.
std::string readWindowText(HWND window);

class Form {
 public:
  Form() = default;
  virtual ~Form();
  Form(const Form&) = delete;
  Form& operator=(const Form&) = delete;

  // Creates the window from the template (hidden unless the template says WS_VISIBLE).
  void create(int templateId, HWND parent);
  HWND handle() const { return hwnd_; }
  HWND item(int id) const { return GetDlgItem(hwnd_, id); }

  void show();
  void hide();
  bool visible() const { return hwnd_ && IsWindowVisible(hwnd_); }
  // Shows the form modally: the other top-level windows of the program are disabled until
  // the form sets a modal result (closeModal) or the program terminates. Returns the result.
  int showModal();
  void closeModal(int result);
  bool inModalLoop() const { return modal_; }
  // Repaints the form and its controls at once, without the message queue.
  void update();

  std::string caption() const;
  void setCaption(const std::string& text);
  std::string itemText(int id) const;
  void setItemText(int id, const std::string& text);
  // Gives the form the focus; false when it cannot take it (hidden or disabled).
  bool focus();
  // The DPI the form is laid out for.
  UINT dpi() const { return dpi_; }
  // Lays the form out anew for the DPI: its template's font made for it, every control of the
  // template at its scaled place, then dpiChanged. A top-level form does it on WM_DPICHANGED.
  void applyDpi(UINT dpi);

 protected:
  // Return true when handled; `result` is then the dialog procedure's result (for messages
  // whose answer goes through DWLP_MSGRESULT, set it with SetWindowLongPtr yourself).
  virtual bool handleMessage(UINT msg, WPARAM wParam, LPARAM lParam, INT_PTR& result);
  // WM_INITDIALOG after the pixel layout is applied.
  virtual void formCreate() {}
  // WM_COMMAND from a control.
  virtual void command(int id, int notification, HWND control) {}
  // WM_CLOSE: true lets the form be hidden (or end its modal loop).
  virtual bool formCloseQuery() { return true; }
  // After applyDpi laid out the template: fonts, places and child forms of the form's own.
  virtual void dpiChanged() {}
  // A 96-DPI length at the form's DPI.
  int scaled(int value) const { return MulDiv(value, static_cast<int>(dpi_), 96); }

  const DialogLayout& layout() const { return layout_; }

 private:
  static INT_PTR CALLBACK dialogProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  INT_PTR dispatch(UINT msg, WPARAM wParam, LPARAM lParam);

  HWND hwnd_ = nullptr;
  int templateId_ = 0;
  DialogLayout layout_;
  UINT dpi_ = 96;
  HFONT font_ = nullptr;  // the template's font made for a DPI other than the creation's
  bool modal_ = false;
  int modalResult_ = 0;
};

// Reports an exception caught at a window procedure or callback boundary.
void reportUnexpectedError(const char* what);

}  // namespace tw
