// Drives a running setup through its real windows from another process: finds windows and
// controls by class and id, reads texts, positions and states, clicks, types, answers message
// boxes and takes screenshots. Only calls that need no answer from the setup's thread are used
// to look at windows (the start-up unpacking processes no messages); messages are sent with
// time-outs.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "png_writer.h"

namespace tw::test {

// Tells the constructor that takes the arguments exactly as they stand, quotes and all.
struct AsWritten {};

class SetupProcess {
 public:
  // Starts program with the arguments, the environment of this process with TMP and TEMP
  // replaced by tempFolder (when not empty) and the extra variables set, and the program's
  // folder as working folder.
  SetupProcess(const std::string& program, const std::vector<std::string>& args, const std::string& tempFolder,
               const std::map<std::string, std::string>& extraEnvironment = {});
  // The same with the arguments after the quoted program as written.
  SetupProcess(AsWritten, const std::string& program, const std::string& arguments, const std::string& tempFolder,
               const std::map<std::string, std::string>& extraEnvironment = {});
  ~SetupProcess();
  SetupProcess(const SetupProcess&) = delete;
  SetupProcess& operator=(const SetupProcess&) = delete;

  DWORD pid() const { return info_.dwProcessId; }
  bool running() const;
  // Waits for the end; false on time-out.
  bool waitForExit(DWORD milliseconds);
  DWORD exitCode() const;
  void kill();

 private:
  void launch(const std::string& program, const std::string& commandLine, const std::string& tempFolder,
              const std::map<std::string, std::string>& extraEnvironment);

  PROCESS_INFORMATION info_ = {};
};

std::string windowClass(HWND w);
std::string windowText(HWND w);  // through WM_GETTEXT with a time-out
RECT windowRect(HWND w);         // screen coordinates
RECT rectInParent(HWND w);       // client coordinates of the parent
bool isVisible(HWND w);
bool isEnabled(HWND w);

// The visible top-level windows of a process.
std::vector<HWND> topLevelWindows(DWORD pid, bool visibleOnly = true);
// The first descendant with that control id (any depth).
HWND findControl(HWND parent, int id);
// A visible top-level window of the process that holds a control with that id.
HWND findWindowWithControl(DWORD pid, int controlId);
// Polls until found() gives a window or the time is up; nullptr on time-out.
HWND waitFor(const std::function<HWND()>& found, DWORD milliseconds);

// A message box of the process: its title, its text and its buttons by id.
struct MessageBoxInfo {
  HWND window = nullptr;
  std::string title;
  std::string text;
  bool hasIcon = false;
  HWND owner = nullptr;
  std::vector<int> buttons;
};
// A dialog of the standard class that has no control of ours.
MessageBoxInfo waitForMessageBox(DWORD pid, DWORD milliseconds);
void answerMessageBox(const MessageBoxInfo& box, int buttonId);

// Presses a button (posted, so a modal window it opens does not block the driver).
void click(HWND button);
void setText(HWND edit, const std::string& text);
void postClose(HWND window);
void sendSysCommand(HWND window, WPARAM command);

// A tree view of another process. Its items are read through a block of memory in that
// process, since the tree's messages take pointers that must be valid there.
class RemoteTreeView {
 public:
  explicit RemoteTreeView(HWND tree);
  ~RemoteTreeView();
  RemoteTreeView(const RemoteTreeView&) = delete;
  RemoteTreeView& operator=(const RemoteTreeView&) = delete;

  HWND handle() const { return tree_; }
  // TVM_GETNEXTITEM: TVGN_ROOT, TVGN_NEXT, TVGN_CHILD, TVGN_PARENT, TVGN_CARET...
  HTREEITEM next(HTREEITEM item, UINT how) const;
  HTREEITEM selected() const { return next(nullptr, TVGN_CARET); }
  std::string text(HTREEITEM item) const;
  // The item's state bits (TVIS_EXPANDED, TVIS_SELECTED...).
  UINT state(HTREEITEM item) const;
  std::vector<std::string> childTexts(HTREEITEM item) const;
  // The child of item (nullptr: a top-level item) whose text is or contains `part`.
  HTREEITEM find(HTREEITEM parent, const std::string& part) const;
  // The texts from the top-level item down to the selected one; empty when none is selected.
  std::vector<std::string> selectionChain() const;
  // The centre of the item's text in screen coordinates.
  POINT itemCentre(HTREEITEM item) const;

 private:
  bool getItem(HTREEITEM item, UINT mask, std::string* text, UINT* state) const;

  HWND tree_;
  HANDLE process_ = nullptr;
  char* remote_ = nullptr;
};

// A left click of the real mouse at a point of the screen.
void clickAt(POINT screen);

// The screen's pixels of the window's rectangle.
RgbImage screenshot(HWND window);
RgbImage screenshotRect(const RECT& screenRect);

// The display's DPI. The driver is per-monitor DPI aware, as the programs it drives, so that it
// reads their windows' real pixels at every scale.
UINT displayDpi();
// A 96-DPI length at the display's DPI.
int atDisplayScale(int value);
// A screenshot's file name at the display's scale: "x.png" at 96 DPI, "x-144dpi.png" at 144.
std::string scaledShotName(const std::string& name);

// Lets the setup's thread settle: true once it answers a message.
bool waitIdle(HWND window, DWORD milliseconds);

}  // namespace tw::test
