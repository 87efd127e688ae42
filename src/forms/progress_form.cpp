#include "forms/progress_form.h"

#include "controls/application.h"
#include "controls/new_gauge.h"
#include "forms/control_ids.h"
#include "forms/forms.h"
#include "forms/setup_folders.h"
#include "install/install_driver.h"

namespace tw {

namespace {

constexpr UINT_PTR kPrgUpdaterTimer = 1;
constexpr UINT kPrgUpdaterInterval = 50;
// The detail line changes with every file; its painting costs more than copying a small file,
// so it is drawn at the gauge timer's pace (20 times a second), which the eye reads as smooth.
constexpr DWORD kDetailFrame = kPrgUpdaterInterval;
// Each look at the message queue and each repaint is a round trip to the window system (under
// Wine, to its server and to the X display): the run asks for one with every file and every
// chunk, so they are made at most once in this many milliseconds. The Cancel button and the
// timer wait no longer than that.
constexpr DWORD kPumpInterval = 10;

UINT messageBoxFlags(const RunMessage& m) {
  UINT flags = 0;
  switch (m.buttons) {
    case MessageButtons::Ok: flags |= MB_OK; break;
    case MessageButtons::OkCancel: flags |= MB_OKCANCEL; break;
    case MessageButtons::YesNo: flags |= MB_YESNO; break;
  }
  switch (m.icon) {
    case MessageIcon::None: break;
    case MessageIcon::Error: flags |= MB_ICONERROR; break;
    case MessageIcon::Warning: flags |= MB_ICONWARNING; break;
  }
  // No and Cancel are the second button in both two-button layouts, so one flag serves either.
  if (m.defaultAnswer == MessageAnswer::No || m.defaultAnswer == MessageAnswer::Cancel) flags |= MB_DEFBUTTON2;
  return flags;
}

}  // namespace

HWND TfProgress::gauge() const { return item(IDC_PROGRESS_PRG); }

void TfProgress::create(HWND owner) { Form::create(IDD_PROGRESS, owner); }

void TfProgress::formCreate() {
  HWND prg = item(IDC_PROGRESS_PRG);
  newGaugeSetMaxValue(prg, 1);
  newGaugeSetProgress(prg, 1);
}

void TfProgress::Install() {
  InstallSetup setup;
  setup.tempFolder = forms_.main.TempFolder;
  setup.sourceFolder = forms_.main.SourceFolder;
  setup.destinationFolder = Paths.appFolder;
  setup.windowsFolder = windowsFolder();
  setup.appname = forms_.main.Appname;
  const SetupSettings& settings = forms_.main.settings();
  setup.displayName = settings.General.UninstallString;
  setup.appVersion = settings.General.AppVersion;
  setup.publisher = settings.General.Publisher;
  setup.finishProgram = settings.Finish.ProgramFile;
  setup.selComponents = forms_.wizard.SelComponents;
  setup.selSizes = forms_.wizard.SelSizes;
  setup.rollback = settings.General.Rollback;
  setup.foldersMadeBefore = settings.Wizard.DestinationFoldersMade;
  setup.noIcons = SendMessageA(forms_.wizard.control(IDC_SM_CHKNO), BM_GETCHECK, 0, 0) == BST_CHECKED;
  InstallContext ctx(*this, *this, forms_.main.language(), forms_.extractor, setup, forms_.wizard.RegisterFiles);
  ctx.deployment = forms_.deployment;
  PhaseOutcome outcome = runInstallation(ctx, Win32PathVariables(Paths));
  forms_.main.Exit = runExitCode(ctx, outcome);
}

void TfProgress::VarChange(std::string& text) const { tw::VarChange(text, Win32PathVariables(Paths)); }

void TfProgress::timerPrgUpdaterTimer() {
  // Brings out a detail line that setDetail held back and that no later call has drawn.
  showDetail();
  // The sum is made in 64 bits and capped: 2,000,000,000 done plus 500,000,000 of the current file
  // would overflow the gauge's 32-bit position, so it stops at 2,147,483,647.
  int64_t p = int64_t{DoneBytes} + CurFileBytes;
  setGaugePosition(p > INT32_MAX ? INT32_MAX : static_cast<int32_t>(p));
}

void TfProgress::setStatus(const std::string& text) { setItemText(IDC_PROGRESS_LBLSTAT, text); }

void TfProgress::setDetail(const std::string& text) {
  detail_ = text;
  detailPending_ = true;
  // With the last line drawn at tick 1000, a call at 1010 only stores its text and one at 1016
  // draws. The unsigned subtraction stays right when the tick count wraps round to zero.
  if (GetTickCount() - detailShownAt_ >= kDetailFrame) showDetail();
}

void TfProgress::showDetail() {
  if (!detailPending_) return;
  detailPending_ = false;
  setItemText(IDC_PROGRESS_LBLDET, detail_);
  detailShownAt_ = GetTickCount();
}

void TfProgress::update() {
  showDetail();
  Form::update();
}

void TfProgress::setGaugeMax(int32_t max) {
  HWND prg = gauge();
  // A lower minimum first, so the range never inverts on the way.
  newGaugeSetMinValue(prg, 0);
  // A run with nothing to copy still gets a range of 0 to 1, never an empty one.
  newGaugeSetMaxValue(prg, max < 1 ? 1 : max);
}

void TfProgress::setGaugePosition(int32_t position) { newGaugeSetProgress(gauge(), position); }

int32_t TfProgress::gaugePosition() const { return newGaugeState(gauge()).progress; }

void TfProgress::setGaugeTimer(bool enabled) {
  if (enabled == timerOn_) return;
  timerOn_ = enabled;
  if (enabled)
    SetTimer(handle(), kPrgUpdaterTimer, kPrgUpdaterInterval, nullptr);
  else
    KillTimer(handle(), kPrgUpdaterTimer);
}

// The gauge repaints itself at once whenever its position changes, and only the timer changes
// it: what is left to draw is what the screen asked for meanwhile.
void TfProgress::repaintGauge() {
  if (pumpedOnce_ && GetTickCount() - pumpedAt_ < kPumpInterval) return;
  UpdateWindow(gauge());
}

void TfProgress::processMessages() {
  if (!pumpedOnce_ || GetTickCount() - pumpedAt_ >= kPumpInterval) pumpNow();
  noteShutdown();
}

void TfProgress::processMessagesNow() {
  pumpNow();
  noteShutdown();
}

void TfProgress::pumpNow() {
  processPendingMessages();
  pumpedAt_ = GetTickCount();
  pumpedOnce_ = true;
}

void TfProgress::noteShutdown() {
  // A cancel confirmed from another window (the background's close box, or while a modal box
  // of the run was shown) shut the setup down as well: the run stops as after the progress
  // window's own Cancel.
  if (forms_.main.Closing && !shutdownSeen_) {
    shutdownSeen_ = true;
    CancelRequested = true;
  }
}

MessageAnswer TfProgress::showMessage(const RunMessage& message) {
  showDetail();
  // An owned message belongs to this window while it is visible and otherwise to the application's
  // window; the rest have no owner.
  HWND owner = message.owned ? (visible() ? handle() : Application::instance().handle()) : nullptr;
  int answer = MessageBoxA(owner, message.text.c_str(), message.caption.c_str(), messageBoxFlags(message));
  switch (answer) {
    case IDOK: return MessageAnswer::Ok;
    case IDYES: return MessageAnswer::Yes;
    case IDNO: return MessageAnswer::No;
    case IDCANCEL: return MessageAnswer::Cancel;
    // Also reached when the box could not be shown and MessageBox returned 0.
    default: return message.defaultAnswer;
  }
}

void TfProgress::askFileExists(const std::string&) {
  showDetail();
  // The close box and Escape mean the dialog's Cancel, as in every Windows dialog.
  if (forms_.made(forms_.exists).showModal() != IDOK) ExistsAnswer = 3;
}

// BM_SETCHECK does not clear the other buttons of a group, so both are set explicitly.
void TfProgress::proposeRestart() {
  SendMessageA(forms_.wizard.control(IDC_COMPLETE_RBRESTART), BM_SETCHECK, BST_CHECKED, 0);
  SendMessageA(forms_.wizard.control(IDC_COMPLETE_RBNORESTART), BM_SETCHECK, BST_UNCHECKED, 0);
}

void TfProgress::closeDownSetup() { forms_.main.CloseDown(); }

void TfProgress::runCompleted() {
  showDetail();
  HWND main = forms_.main.handle();
  for (int id : {IDC_MAIN_LBL, IDC_MAIN_LBL2, IDC_MAIN_LBLCR}) ShowWindow(GetDlgItem(main, id), SW_SHOW);
  ShowWindow(GetDlgItem(main, IDC_MAIN_IMGGIF), SW_HIDE);
  // Must precede WM_CLOSE: without it formCloseQuery would pass the request to the main form as a
  // cancel.
  CloseAllowed = true;
  SendMessageA(handle(), WM_CLOSE, 0, 0);
}

void TfProgress::btnCncClick() { SendMessageA(handle(), WM_CLOSE, 0, 0); }

void TfProgress::command(int id, int, HWND) {
  if (id == IDC_PROGRESS_BTNCNC) btnCncClick();
}

bool TfProgress::formCloseQuery() {
  if (CloseAllowed) return true;
  // SendMessage returns only after the main form's query has finished, including its question to
  // the user, so Closing already holds the answer on the next line. The window stays open either
  // way, and the run stops by itself on CancelRequested.
  SendMessageA(forms_.main.handle(), WM_CLOSE, 0, 0);
  if (forms_.main.Closing) {
    shutdownSeen_ = true;
    CancelRequested = true;
  }
  return false;
}

bool TfProgress::handleMessage(UINT msg, WPARAM wParam, LPARAM, INT_PTR& result) {
  // Each showing starts with clean flags, so a cancel from an earlier run does not stop the next
  // one.
  if (msg == WM_SHOWWINDOW && wParam) {
    // FormShow
    CloseAllowed = false;
    CancelRequested = false;
    shutdownSeen_ = false;
  }
  if (msg == WM_TIMER && wParam == kPrgUpdaterTimer) {
    timerPrgUpdaterTimer();
    result = TRUE;
    return true;
  }
  return false;
}

}  // namespace tw
