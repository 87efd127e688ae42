// TfProgress: the progress window of the installation run, with its gauge Prg.
#pragma once

#include <cstdint>

#include "controls/form.h"

namespace tw {

struct Forms;

class TfProgress : public Form {
 public:
  explicit TfProgress(Forms& forms) : forms_(forms) {}
  void create(HWND owner);
  HWND gauge() const;

  void btnCncClick();
  // The installation run; returns when it is finished or aborted (CancelRequested).
  void Install();

  bool CloseAllowed = false;
  bool CancelRequested = false;
  bool OverwriteAll = false;
  bool SkipAll = false;
  int32_t ExistsAnswer = 0;
  int32_t CurFileBytes = 0;
  int32_t DoneBytes = 0;

 protected:
  void formCreate() override;
  void command(int id, int notification, HWND control) override;
  bool formCloseQuery() override;
  bool handleMessage(UINT msg, WPARAM wParam, LPARAM lParam, INT_PTR& result) override;

 private:
  Forms& forms_;
};

}  // namespace tw
