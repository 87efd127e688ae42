// TfSelectFolder: the folder selection dialog of the destination page. FolderPath is written
// by the opener and replaced only by OK; the tree lbDir proposes the clicked folder with the
// setup's short folder name in eDir. The dialog opens at once whatever the path: a path on a
// network drive, which may be slow to answer, is looked up on a thread of its own.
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

  struct Search;

 protected:
  void formCreate() override;
  void command(int id, int notification, HWND control) override;
  bool handleMessage(UINT msg, WPARAM wParam, LPARAM lParam, INT_PTR& result) override;

 private:
  void selectNearestExisting(const std::string& folder);
  void startSearch();
  // Takes the finished job over.
  void searchDone(Search* job);

  Forms& forms_;
  unsigned searches_ = 0;
  unsigned pendingSearch_ = 0;  // the job of this opening, 0 for none
};

}  // namespace tw
