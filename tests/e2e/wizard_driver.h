// The wizard of a running setup, page by page: which page shows, Next and Back with a wait for
// the page they lead to, keystrokes into the setup's own message loop.
#pragma once

#include <windows.h>

#include <string>

#include "gui_driver.h"

namespace tw::test {

class WizardDriver {
 public:
  explicit WizardDriver(HWND wizard) : wizard_(wizard) {}
  HWND window() const { return wizard_; }
  HWND control(int id) const { return findControl(wizard_, id); }
  std::string text(int id) const { return windowText(control(id)); }

  // The page window of a page name ("Welcome" ... "Complete").
  HWND page(const std::string& name) const;
  // The page shown now; empty when none is.
  std::string currentPage() const;
  // Waits until the page shows and the setup has finished the move.
  bool waitPage(const std::string& name, DWORD milliseconds = 20000) const;
  // Presses Next or Back and waits for the page it should lead to.
  bool next(const std::string& expected) const;
  bool back(const std::string& expected) const;

  // The control with the keyboard focus in the setup; nullptr when none.
  HWND focused() const;
  // Waits until the wizard is the setup's active window and enabled: it takes input again.
  bool waitActive(DWORD milliseconds = 20000) const;
  // Keystrokes posted to the control that has the focus, through the setup's message loop.
  void key(WPARAM virtualKey) const;
  // Alt with a letter ('N') or another key (VK_F4).
  void altKey(WPARAM virtualKey) const;
  void type(const std::string& text) const;
  // True once the setup's thread is between handlers (or in a modal loop).
  bool settle() const;

 private:
  HWND wizard_;
};

}  // namespace tw::test
