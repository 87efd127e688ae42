// TfSelectFolder: the folder selection dialog of the destination page. FolderPath is written
// by the opener and replaced only by OK; the tree lbDir proposes the clicked folder with the
// setup's short folder name in eDir.
#pragma once

#include <string>

#include "controls/folder_tree.h"
#include "controls/form.h"

namespace tw {

struct Forms;

class TfSelectFolder : public Form {
 public:
  explicit TfSelectFolder(Forms& forms) : forms_(forms) {}
  void create(HWND owner);

  void FormShow();
  void lbDirNChange();
  void btnOkClick();
  void btnCancelClick();

  std::string FolderPath;
  FolderTree lbDir;

 protected:
  void formCreate() override;
  void command(int id, int notification, HWND control) override;
  bool handleMessage(UINT msg, WPARAM wParam, LPARAM lParam, INT_PTR& result) override;

 private:
  Forms& forms_;
};

}  // namespace tw
