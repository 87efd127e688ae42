#include "forms/select_folder_form.h"

#include "forms/control_ids.h"
#include "forms/forms.h"

namespace tw {

void TfSelectFolder::create(HWND owner) { Form::create(IDD_SELECT_FOLDER, owner); }

void TfSelectFolder::btnOkClick() {
  std::string text = itemText(IDC_SELDIR_EDIR);
  if (!text.empty() && text.back() == '\\') text.pop_back();
  FolderPath = text;
  closeModal(IDOK);
}

void TfSelectFolder::btnCancelClick() { closeModal(IDCANCEL); }

void TfSelectFolder::command(int id, int, HWND) {
  // Neither button is the default or the cancel button: Enter (IDOK) and Escape (IDCANCEL)
  // do not close the dialog.
  if (id == IDC_SELDIR_BTNOK) btnOkClick();
  if (id == IDC_SELDIR_BTNCANCEL) btnCancelClick();
}

}  // namespace tw
