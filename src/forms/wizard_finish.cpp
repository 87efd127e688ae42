// The Complete page: what it offers on arrival, and Finish, which launches the program, opens
// the readme, shows the closing message and restarts the computer as the script and the user
// chose, then ends the setup.
#include <windows.h>
#include <shellapi.h>

#include "controls/application.h"
#include "controls/system_library.h"
#include "forms/control_ids.h"
#include "forms/forms.h"

namespace tw {

namespace {

constexpr char kCannotLaunch[] = "Could not open application file. Installation package error.";

// The folder part of an entry: its text up to and including the last backslash or colon.
std::string entryFolder(const std::string& entry) {
  size_t cut = entry.find_last_of("\\:");
  return cut == std::string::npos ? std::string() : entry.substr(0, cut + 1);
}

// The shell's "open" on file in a normal window, in its own folder; true when the shell
// reports success.
bool shellOpen(HWND owner, const std::string& file, const char* parameters) {
  // The shell loads here, when Finish needs it, not with the program: loading it and what it
  // imports is a good part of the time before the first page.
  using ShellExecuteFn = HINSTANCE(WINAPI*)(HWND, LPCSTR, LPCSTR, LPCSTR, LPCSTR, INT);
  HMODULE shell32 = loadSystemLibrary("shell32.dll");
  auto shellExecute = shell32 ? reinterpret_cast<ShellExecuteFn>(
                                    reinterpret_cast<void*>(GetProcAddress(shell32, "ShellExecuteA")))
                              : nullptr;
  if (!shellExecute) return false;
  const std::string folder = entryFolder(file);
  HINSTANCE result = shellExecute(owner, "open", file.c_str(), parameters, folder.empty() ? nullptr : folder.c_str(),
                                   SW_SHOWNORMAL);
  return reinterpret_cast<INT_PTR>(result) > 32;
}

bool checked(HWND button) { return SendMessageA(button, BM_GETCHECK, 0, 0) == BST_CHECKED; }

// The panels of the page and the controls they hold, which are the panel's siblings in the
// page's template and show and hide with it.
struct Panel {
  int panel;
  int members[4];
};
constexpr Panel kPanels[] = {
    {IDC_COMPLETE_PANRESTART,
     {IDC_COMPLETE_LABEL49, IDC_COMPLETE_RBRESTART, IDC_COMPLETE_RBNORESTART, IDC_COMPLETE_LABEL50}},
    {IDC_COMPLETE_PANPROGRAM, {IDC_COMPLETE_CHPROGRAM}},
    {IDC_COMPLETE_PANREADME, {IDC_COMPLETE_CHREADME}},
};

}  // namespace

void TfWizard::showPanel(int panel, bool visible) {
  for (const Panel& p : kPanels) {
    if (p.panel != panel) continue;
    ShowWindow(control(panel), visible ? SW_SHOW : SW_HIDE);
    for (int id : p.members) {
      if (id) ShowWindow(control(id), visible ? SW_SHOW : SW_HIDE);
    }
  }
}

void TfWizard::arriveAtComplete() {
  const FinishSettings& f = forms_.main.settings().Finish;
  if (!f.Show) {
    forms_.main.CloseDown();
    return;
  }
  // A choice the script makes without asking is checked and its panel stays hidden.
  auto offer = [this](const std::string& file, bool hidden, int panel, int check) {
    if (file.empty()) return;
    if (hidden)
      SendMessageA(control(check), BM_SETCHECK, BST_CHECKED, 0);
    else
      showPanel(panel, true);
  };
  offer(f.ReadmeFile, f.ReadmeFileHide, IDC_COMPLETE_PANREADME, IDC_COMPLETE_CHREADME);
  offer(f.ProgramFile, f.ProgramFileHide, IDC_COMPLETE_PANPROGRAM, IDC_COMPLETE_CHPROGRAM);
  if (f.Restart) {
    showPanel(IDC_COMPLETE_PANRESTART, true);
    showPanel(IDC_COMPLETE_PANPROGRAM, false);
    showPanel(IDC_COMPLETE_PANREADME, false);
  }
  EnableWindow(item(IDC_WIZARD_BTNCANCEL), FALSE);
  EnableWindow(item(IDC_WIZARD_BTNBACK), FALSE);
  setControlText(IDC_WIZARD_BTNNEXT, forms_.main.language().text(139));
  focusControl(nullptr);
}

void TfWizard::Finish() {
  const FinishSettings& f = forms_.main.settings().Finish;
  // Split before the path variables are filled in, so a space inside a folder they name
  // does not split.
  std::string program = f.ProgramFile;
  const size_t space = program.find(' ');
  std::string head = space == std::string::npos ? std::string() : program.substr(0, space);
  std::string tail = space == std::string::npos ? program : program.substr(space + 1);
  program = expandPathVariables(program);
  head = expandPathVariables(head);
  tail = expandPathVariables(tail);
  const std::string readme = expandPathVariables(f.ReadmeFile);

  hide();
  forms_.main.hide();
  if (!f.ShowMsgT.empty())
    MessageBoxA(Application::instance().handle(), f.ShowMsgT.c_str(), "Setup", MB_OK | MB_ICONINFORMATION);
  if (checked(control(IDC_COMPLETE_CHPROGRAM))) {
    // First as a file; an entry of a program and its parameters opens the second way.
    if (!shellOpen(handle(), program, nullptr) && !shellOpen(handle(), head, tail.c_str()))
      MessageBoxA(nullptr, kCannotLaunch, "", MB_OK);
  }
  if (checked(control(IDC_COMPLETE_CHREADME))) shellOpen(handle(), readme, nullptr);
  if (checked(control(IDC_COMPLETE_RBRESTART)) && f.Restart && WinReboot1.Reboot(EWX_REBOOT))
    forms_.main.Exit = ExitCode::RestartStarted;
  forms_.main.CloseDown();
}

}  // namespace tw
