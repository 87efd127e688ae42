/*
 * Turns the two button clicks into modal results: Yes closes the box with IDYES before it starts
 * CloseDown on the main form, while No only closes it with IDNO.
 */
#include "forms/close_form.h"

#include "forms/control_ids.h"
#include "forms/forms.h"

namespace tw {

void TfClose::create(HWND owner) { Form::create(IDD_CLOSE, owner); }

void TfClose::formCreate() {
  SendMessageA(item(IDC_CLOSE_IMAGE1), STM_SETICON,
               reinterpret_cast<WPARAM>(LoadIconA(nullptr, reinterpret_cast<LPCSTR>(IDI_QUESTION))), 0);
}

void TfClose::btnYesClick() {
  closeModal(IDYES);
  forms_.main.CloseDown();
}

void TfClose::btnNoClick() { closeModal(IDNO); }

void TfClose::command(int id, int, HWND) {
  if (id == IDC_CLOSE_BTNYES) btnYesClick();
  if (id == IDC_CLOSE_BTNNO) btnNoClick();
}

}  // namespace tw
