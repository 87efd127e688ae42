#include "forms/select_folder_form.h"

#include "forms/control_ids.h"
#include "forms/forms.h"
#include "util/file_io.h"

namespace tw {

namespace {
constexpr int kTreeIndent = 19;
}

void TfSelectFolder::create(HWND owner) { Form::create(IDD_SELECT_FOLDER, owner); }

void TfSelectFolder::formCreate() {
  lbDir.attach(item(IDC_SELDIR_LBDIR), kTreeIndent);
  lbDir.onChange = [this] { lbDirNChange(); };
}

void TfSelectFolder::FormShow() {
  // A fresh look at the drives each time: disks change, and the destination page may have
  // made folders since the last opening.
  lbDir.refresh();
  std::string existing = nearestExistingFolder(FolderPath);
  if (!existing.empty()) lbDir.selectPath(existing);
  // The edit shows the whole proposal even when only a parent of it exists.
  setItemText(IDC_SELDIR_EDIR, FolderPath);
}

void TfSelectFolder::lbDirNChange() {
  std::string path = lbDir.selectedPath();
  if (!path.empty() && path.back() != '\\') path += '\\';
  path += forms_.main.settings().Files.ShortFolderName;
  if (!path.empty() && path.back() == '\\') path.pop_back();
  setItemText(IDC_SELDIR_EDIR, path);
}

void TfSelectFolder::btnOkClick() {
  std::string text = itemText(IDC_SELDIR_EDIR);
  if (!text.empty() && text.back() == '\\') text.pop_back();
  FolderPath = text;
  closeModal(IDOK);
}

void TfSelectFolder::btnCancelClick() { closeModal(IDCANCEL); }

void TfSelectFolder::command(int id, int, HWND) {
  if (id == IDC_SELDIR_BTNOK) btnOkClick();
  if (id == IDC_SELDIR_BTNCANCEL) btnCancelClick();
}

bool TfSelectFolder::handleMessage(UINT msg, WPARAM wParam, LPARAM lParam, INT_PTR& result) {
  // Neither button is the default or the cancel button: Enter (IDOK) and Escape (IDCANCEL
  // from no control) do not close the dialog. The close box still does, as Cancel.
  if (msg == WM_COMMAND && lParam == 0 && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
    result = TRUE;
    return true;
  }
  if (msg == WM_SHOWWINDOW && wParam) {
    FormShow();
    return false;
  }
  if (msg == WM_NOTIFY) {
    LRESULT answer = 0;
    if (lbDir.notify(*reinterpret_cast<NMHDR*>(lParam), answer)) {
      SetWindowLongPtrA(handle(), DWLP_MSGRESULT, answer);
      result = TRUE;
      return true;
    }
  }
  return false;
}

}  // namespace tw
