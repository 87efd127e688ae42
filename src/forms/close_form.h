// TfClose: the cancel confirmation. Yes ends the setup through TfMain.CloseDown; No, Enter
// and the close box return to where the user was.
#pragma once

#include "controls/form.h"

namespace tw {

struct Forms;

class TfClose : public Form {
 public:
  explicit TfClose(Forms& forms) : forms_(forms) {}
  void create(HWND owner);
  void btnYesClick();
  void btnNoClick();

 protected:
  void formCreate() override;
  void command(int id, int notification, HWND control) override;

 private:
  Forms& forms_;
};

}  // namespace tw
