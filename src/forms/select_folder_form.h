// TfSelectFolder: the folder selection dialog of the destination page. FolderPath is written
// by the opener and replaced only by OK.
#pragma once

#include <string>

#include "controls/form.h"

namespace tw {

struct Forms;

class TfSelectFolder : public Form {
 public:
  explicit TfSelectFolder(Forms& forms) : forms_(forms) {}
  void create(HWND owner);
  void btnOkClick();
  void btnCancelClick();

  std::string FolderPath;

 protected:
  void command(int id, int notification, HWND control) override;

 private:
  Forms& forms_;
};

}  // namespace tw
