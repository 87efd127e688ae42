#include "uninstall/uninstall_forms.h"

#include "controls/application.h"
#include "controls/new_gauge.h"
#include "forms/control_ids.h"

namespace tw {

void TfUnProgress::create(HWND owner) { Form::create(IDD_UNINSTALL_PROGRESS, owner); }

void TfUnProgress::formCreate() {
  newGaugeSetMaxValue(item(IDC_UNPROGRESS_PRG), 1);
  newGaugeSetProgress(item(IDC_UNPROGRESS_PRG), 0);
}

void TfUnProgress::setStatus(const std::string& text) {
  setItemText(IDC_UNPROGRESS_LBLSTAT, text);
  // Paints now, as the busy removal may not return to the message loop for a while.
  UpdateWindow(item(IDC_UNPROGRESS_LBLSTAT));
}

void TfUnProgress::setDetail(const std::string& text) {
  setItemText(IDC_UNPROGRESS_LBLDET, text);
  UpdateWindow(item(IDC_UNPROGRESS_LBLDET));
}

void TfUnProgress::setGauge(int position, int maximum) {
  HWND gauge = item(IDC_UNPROGRESS_PRG);
  if (maximum < 1) maximum = 1;
  if (position > maximum) position = maximum;
  // A new maximum starts from 0, so that an old position, say 9 of 12, never stands above a
  // smaller maximum.
  if (newGaugeState(gauge).maxValue != maximum) {
    newGaugeSetProgress(gauge, 0);
    newGaugeSetMaxValue(gauge, maximum);
  }
  newGaugeSetProgress(gauge, position);
}

void TfUnProgress::processMessages() { Application::instance().processPendingMessages(); }

void TfUnReport::create(HWND owner) { Form::create(IDD_UNINSTALL_REPORT, owner); }

int TfUnReport::showReport(const std::string& caption, const std::string& headline, const std::string& details,
                           Buttons buttons, Icon icon) {
  buttons_ = buttons;
  setCaption(caption);
  setItemText(IDC_UNREPORT_LABEL, headline);
  setItemText(IDC_UNREPORT_MEMO, details);
  setItemText(IDC_UNREPORT_BTNYES, yes_);
  setItemText(IDC_UNREPORT_BTNNO, no_);
  setItemText(IDC_UNREPORT_BTNOK, ok_);
  const bool ask = buttons == Buttons::YesNo;
  ShowWindow(item(IDC_UNREPORT_BTNYES), ask ? SW_SHOW : SW_HIDE);
  ShowWindow(item(IDC_UNREPORT_BTNNO), ask ? SW_SHOW : SW_HIDE);
  ShowWindow(item(IDC_UNREPORT_BTNOK), ask ? SW_HIDE : SW_SHOW);
  LPCSTR iconId = icon == Icon::Information ? IDI_INFORMATION : icon == Icon::Warning ? IDI_WARNING : IDI_ERROR;
  SendMessageA(item(IDC_UNREPORT_IMAGE), STM_SETICON, reinterpret_cast<WPARAM>(LoadIconA(nullptr, iconId)), 0);
  // A question defaults to No: removing on a doubt takes a deliberate Yes.
  SendMessageA(handle(), DM_SETDEFID, ask ? IDC_UNREPORT_BTNNO : IDC_UNREPORT_BTNOK, 0);
  return showModal();
}

void TfUnReport::command(int id, int, HWND) {
  if (id == IDC_UNREPORT_BTNYES) closeModal(IDYES);
  if (id == IDC_UNREPORT_BTNNO) closeModal(IDNO);
  // A plain IDOK counts as No when the form asks, so only the Yes button can give IDYES.
  if (id == IDC_UNREPORT_BTNOK || id == IDOK) closeModal(buttons_ == Buttons::Ok ? IDOK : IDNO);
}

bool TfUnReport::formCloseQuery() {
  closeModal(buttons_ == Buttons::Ok ? IDOK : IDNO);
  // closeModal has already ended the dialog with an answer, so the default closing is declined.
  return false;
}

}  // namespace tw
