// The program-wide application object: its title, the hidden window that owns its message
// boxes, the one message loop and "process pending messages".
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace tw {

class Application {
 public:
  static Application& instance();

  // Creates the owner window titled `title`: the task-bar text of the program.
  void initialize(HINSTANCE instance, const std::string& title);
  HINSTANCE moduleInstance() const { return instance_; }
  HWND handle() const { return handle_; }
  const std::string& title() const { return title_; }

  // Modeless dialogs take their keyboard navigation from the loop.
  void addModeless(HWND dialog);
  void removeModeless(HWND dialog);
  bool isDialogMessage(MSG& msg);

  // A modal message box of the application: owned by its window, above the program's
  // always-on-top windows, and the program's other windows disabled until it is answered.
  // Returns the button pressed (IDOK, IDYES, ...).
  int messageBox(const std::string& text, const std::string& title, UINT flags);

  // Runs until terminate() was called (or a WM_QUIT arrived).
  void run();
  // Work for the moments when the loop finds nothing to do (no message, no paint): run() calls
  // step once each time, until it returns false. Each step should be short: input waits for it.
  void whenIdle(std::function<bool()> step) { idle_ = std::move(step); }
  // Handles every message waiting in the queue, then returns. WM_QUIT ends the program.
  void processPendingMessages();
  void terminate();
  bool terminated() const { return terminated_; }

 private:
  Application() = default;
  HINSTANCE instance_ = nullptr;
  HWND handle_ = nullptr;
  std::string title_;
  std::vector<HWND> modeless_;
  std::function<bool()> idle_;
  bool terminated_ = false;
};

// The message-pumping callback that long work calls at its fixed points.
void processPendingMessages();

}  // namespace tw
