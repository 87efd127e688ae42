// The installation run's window, as the run sees it: two text lines, a gauge, the message
// pump, and every question as one call that names its texts, buttons, icon and default
// answer. TfProgress implements it over its window; an unattended run implements it without
// one (answering each question with its default), and tests with a recording view.
#pragma once

#include <cstdint>
#include <string>

namespace tw {

enum class MessageButtons { Ok, OkCancel, YesNo };
enum class MessageIcon { None, Error, Warning };  // Warning is the exclamation mark
// The values of the system's IDOK, IDCANCEL, IDYES and IDNO.
enum class MessageAnswer { Ok = 1, Cancel = 2, Yes = 6, No = 7 };

// The run's messages; run_messages.cpp holds each one's lines, buttons, icon and default.
enum class RunMessageId {
  UninstallerMissing,           // 16, no caption, OK, no icon
  DiskFull,                     // 19, "Error", OK, error
  CorruptData,                  // 20 / 22, OK, error, %err% 108
  ExtractionFailed,             // 21 / 23, OK, error, %err% 109 (or the file at fault)
  IndexMissing,                 // 24 / 25, OK, error, %err% the index path
  ArchiveMissing,               // 26 / 27, OK Cancel, error, %err% the source folder + "Data.*"
  NextDisk,                     // 28 / 29, OK Cancel, warning
  RegistryRootUnknown,          // 32 / 33, Yes No, error, No default, %err% 109
  RegistryWriteError,           // 34 / 35, Yes No, error, No default, %err% 110
  EnvironmentModeUnknown,       // 38 / 39, OK, warning
  RegistrationFailed,           // 41 / 42, OK, warning, %err% the file
  UninstallRegistrationFailed,  // 44 / 45, OK, warning
  AbortQuestion,                // 46 / 47, Yes No, error, No default
  KeysDoNotPair,                // fixed text: a component section's keys changed in expansion
  RestartNameTaken,             // fixed text: the name a file in use would be replaced from exists
  TargetNotFullPath,            // fixed text: a file entry's target is not a full path
  FileNotWritten,               // fixed text: a target or work file cannot be created or written
  UninstallLogNotCreated,       // fixed text, OK, warning, %err% the log's path
  IniFileNotWritten,            // fixed text, OK, warning, %err% the file and why
  EnvironmentNotStored,         // fixed text, OK, warning, %err% the variable and why
  PreviousLogNotTrusted,        // fixed text, OK, warning, %err% the earlier installation's log
  DowngradeQuestion,            // fixed text, Yes No, warning, No default, %err% both versions
  RollbackIncomplete,           // fixed text, OK, warning, %err% what could not be put back
};

// One message box, fully described: the texts as shown (placeholders replaced) and the
// language lines they came from (0 for a fixed text).
struct RunMessage {
  RunMessageId id = RunMessageId::DiskFull;
  int textLine = 0;
  int captionLine = 0;
  std::string text;
  std::string caption;
  std::string err;  // the value put into %err%
  MessageButtons buttons = MessageButtons::Ok;
  MessageIcon icon = MessageIcon::None;
  MessageAnswer defaultAnswer = MessageAnswer::Ok;
  bool owned = true;  // false: a box of no window (the plain ShowMessageBox)
};

class InstallView {
 public:
  virtual ~InstallView() = default;

  virtual void setStatus(const std::string& text) = 0;  // lblStat
  virtual void setDetail(const std::string& text) = 0;  // lblDet
  virtual void setGaugeMax(int32_t max) = 0;
  // Positions outside 0 ... max are clamped.
  virtual void setGaugePosition(int32_t position) = 0;
  virtual int32_t gaugePosition() const = 0;
  // The 50 ms timer that sets the gauge to DoneBytes + CurFileBytes while messages are
  // processed.
  virtual void setGaugeTimer(bool enabled) = 0;
  virtual void repaintGauge() = 0;
  // Repaints the whole window at once.
  virtual void update() = 0;
  // Handles every pending message: the timer, the Cancel button, the close box. A view may
  // skip a call that comes a few milliseconds after the last one (the file phase calls it for
  // every chunk).
  virtual void processMessages() = 0;
  // The same, never skipped: a point where the run looks for a cancel must see a click that
  // came before it, however soon after the last look.
  virtual void processMessagesNow() { processMessages(); }

  // A modal message box; returns the button chosen.
  virtual MessageAnswer showMessage(const RunMessage& message) = 0;
  // The file-exists question for target. It stores its answer in the progress state
  // (ExistsAnswer 1 Overwrite, 2 Skip, 3 Cancel; or OverwriteAll, SkipAll).
  virtual void askFileExists(const std::string& target) = 0;
  // True for a view with no person to ask: the run then decides each existing file by rule
  // (existing_file_rule.h) and askFileExists is not called.
  virtual bool decidesExistingFilesByRule() const { return false; }

  // A file is replaced at the next restart: the Complete page proposes a restart.
  virtual void proposeRestart() = 0;
  // The setup's shutdown (TfMain.CloseDown): temporary files deleted, the program told to end.
  virtual void closeDownSetup() = 0;
  // The end of a completed run: the main window's labels back, the window allowed to close
  // and closed.
  virtual void runCompleted() = 0;
};

}  // namespace tw
