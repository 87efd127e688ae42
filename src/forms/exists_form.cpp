/*
 * Records the user's choice in the progress form and closes. Every button closes with IDOK, so the
 * choice must be read from those fields, not from the modal result. ExistsAnswer becomes 1 for
 * overwrite, 2 for skip or 3 for cancel; the two "all" buttons set only their flag.
 */
#include "forms/exists_form.h"

#include "forms/control_ids.h"
#include "forms/forms.h"

namespace tw {

void TfExists::create(HWND owner) { Form::create(IDD_EXISTS, owner); }

void TfExists::btnOverwriteClick() {
  forms_.progress.ExistsAnswer = 1;
  closeModal(IDOK);
}

void TfExists::btnSkipClick() {
  forms_.progress.ExistsAnswer = 2;
  closeModal(IDOK);
}

void TfExists::btnOverwriteAllClick() {
  forms_.progress.OverwriteAll = true;
  closeModal(IDOK);
}

void TfExists::btnSkipAllClick() {
  forms_.progress.SkipAll = true;
  closeModal(IDOK);
}

void TfExists::btnCancelClick() {
  forms_.progress.ExistsAnswer = 3;
  closeModal(IDOK);
}

void TfExists::command(int id, int, HWND) {
  switch (id) {
    case IDC_EXISTS_BTNOVERWRITE: btnOverwriteClick(); break;
    case IDC_EXISTS_BTNSKIP: btnSkipClick(); break;
    case IDC_EXISTS_BTNOVERWRITEALL: btnOverwriteAllClick(); break;
    case IDC_EXISTS_BTNSKIPALL: btnSkipAllClick(); break;
    case IDC_EXISTS_BTNCANCEL: btnCancelClick(); break;
    default: break;
  }
}

}  // namespace tw
