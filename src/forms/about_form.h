// TfAbout: the information box of the main window's system menu.
#pragma once

#include <string>

#include "controls/form.h"

namespace tw {

struct Forms;

class TfAbout : public Form {
 public:
  explicit TfAbout(Forms& forms) : forms_(forms) {}
  ~TfAbout() override;
  void create(HWND owner);
  void setVersionText(const std::string& text);
  void btnOkClick();

 protected:
  void formCreate() override;
  void dpiChanged() override;
  void command(int id, int notification, HWND control) override;
  bool handleMessage(UINT msg, WPARAM wParam, LPARAM lParam, INT_PTR& result) override;

 private:
  Forms& forms_;
  HFONT nameFont_ = nullptr;
  std::string version_;  // kept for a box made after it was set
};

}  // namespace tw
