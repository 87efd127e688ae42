// TfProgress: the progress window of the installation run, with its gauge Prg. It is the run's
// view (install/install_view.h) and keeps the run's values (ProgressState); the run itself is
// install/install_driver.h.
#pragma once

#include <cstdint>
#include <string>

#include "controls/form.h"
#include "install/install_context.h"
#include "install/install_view.h"
#include "script/path_variables_win32.h"

namespace tw {

struct Forms;

class TfProgress : public Form, public ProgressState, public InstallView {
 public:
  explicit TfProgress(Forms& forms) : forms_(forms) {}
  void create(HWND owner);
  HWND gauge() const;

  void btnCncClick();
  // The installation run; returns when it is finished or aborted (CancelRequested).
  void Install();
  // Replaces the path variables in text with the values of this moment.
  void VarChange(std::string& text) const;
  void timerPrgUpdaterTimer();

  // The path variables' setup values: the destination folder (%appfolder%, where the run
  // installs), the user's name and company and the start-menu group. The wizard keeps them
  // current.
  PathVariableContext Paths;

  // InstallView
  void setStatus(const std::string& text) override;
  void setDetail(const std::string& text) override;
  void setGaugeMax(int32_t max) override;
  void setGaugePosition(int32_t position) override;
  int32_t gaugePosition() const override;
  void setGaugeTimer(bool enabled) override;
  void repaintGauge() override;
  void update() override;
  void processMessages() override;
  void processMessagesNow() override;
  MessageAnswer showMessage(const RunMessage& message) override;
  void askFileExists(const std::string& target) override;
  void proposeRestart() override;
  void closeDownSetup() override;
  void runCompleted() override;

 protected:
  void formCreate() override;
  void command(int id, int notification, HWND control) override;
  bool formCloseQuery() override;
  bool handleMessage(UINT msg, WPARAM wParam, LPARAM lParam, INT_PTR& result) override;

 private:
  // Puts a detail line that setDetail held back (within a screen frame of the last) on screen.
  void showDetail();

  Forms& forms_;
  bool timerOn_ = false;
  bool shutdownSeen_ = false;  // the setup's shutdown has turned into CancelRequested once
  std::string detail_;
  bool detailPending_ = false;
  DWORD detailShownAt_ = 0;
  void pumpNow();
  void noteShutdown();
  DWORD pumpedAt_ = 0;
  bool pumpedOnce_ = false;
};

}  // namespace tw
