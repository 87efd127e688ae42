// The wizard's setup types, component list and disk-space figures.
#include <optional>

#include "controls/check_list.h"
#include "forms/control_ids.h"
#include "forms/forms.h"
#include "forms/setup_folders.h"
#include "forms/wizard_form.h"
#include "script/component_choice.h"
#include "util/file_io.h"

namespace tw {

namespace {

// Per item of the list: checked or greyed.
std::vector<bool> chosenItems(HWND list) {
  // A failed count is -1, so the loop does not run and the result is empty. Otherwise entry i
  // belongs to row i of the list.
  int count = static_cast<int>(SendMessageA(list, LB_GETCOUNT, 0, 0));
  std::vector<bool> chosen;
  for (int i = 0; i < count; ++i) chosen.push_back(checkListState(list, i) != CheckState::Unchecked);
  return chosen;
}

bool isChecked(HWND button) { return SendMessageA(button, BM_GETCHECK, 0, 0) == BST_CHECKED; }

}  // namespace

void TfWizard::lbCpsClick() {
  HWND list = control(IDC_CUSTOM_LBCPS);
  int current = static_cast<int>(SendMessageA(list, LB_GETCURSEL, 0, 0));
  // Without a selection LB_GETCURSEL gives -1, and the description keeps its text.
  if (current >= 0 && current < static_cast<int>(SendMessageA(list, LB_GETCOUNT, 0, 0))) {
    const size_t i = static_cast<size_t>(current);
    // A required component cannot be unchecked.
    if (i < CpsRequired.size() && CpsRequired[i] == "1") checkListSetState(list, current, CheckState::Grayed);
    setControlText(IDC_CUSTOM_LBLDESC, i < CpsDescs.size() ? CpsDescs[i] : "");
  }
  // Read after a required component has been greyed again, so that its size is counted.
  ChosenSpace space = chosenSpace(CpsSizes, chosenItems(list));
  CalculateNeededSpace();
  setControlText(IDC_CUSTOM_LBLSPNE, neededSpaceFigure(space));
}

// Adds up SelSizes, which chooseComponents fills, and not the ticks now in the list; the figure on
// the page comes from the ticks.
void TfWizard::CalculateNeededSpace() { forms_.main.settings().Wizard.NeededSpace = neededSpace(SelSizes); }

void TfWizard::arriveAtCustomsetup() {
  setControlText(IDC_CUSTOM_LBLSPAV,
                 freeSpaceFigure(destinationFreeSpace(forms_.main.settings().Wizard.DestinationFolder)));
  // Nothing was clicked; the call fills in the description and the needed space for the list as it
  // stands.
  lbCpsClick();
}

bool TfWizard::leaveCustomsetup() {
  if (!customChosen()) return true;
  // A greyed item counts as chosen, so a list with a required component passes.
  for (bool chosen : chosenItems(control(IDC_CUSTOM_LBCPS))) {
    if (chosen) return true;
  }
  ask(115, 116, MB_OK | MB_ICONERROR);
  return false;
}

bool TfWizard::chooseComponents() {
  SetupSettings& settings = forms_.main.settings();
  // A script that cannot be read reads as an empty one: every key takes its default.
  SetupScript script;
  try {
    script = SetupScript::load(forms_.main.TempFolder + "Setup.mtw");
  } catch (const IoError&) {
  }
  SetupType type = customChosen()                            ? SetupType::Custom
                   : isChecked(control(IDC_TYPE_RADMINIMAL)) ? SetupType::Minimal
                                                             : SetupType::Typical;
  // The tw:: is needed: inside the class the plain name means this method.
  ComponentChoice choice = tw::chooseComponents(script, settings.Files.Components, settings.Files.CustomSupported,
                                                type, chosenItems(control(IDC_CUSTOM_LBCPS)));
  SelComponents = std::move(choice.SelComponents);
  SelSizes = std::move(choice.SelSizes);
  // Must follow the new SelSizes and precede the test below, which reads NeededSpace.
  CalculateNeededSpace();
  if (freeSpaceSuffices(destinationFreeSpace(settings.Wizard.DestinationFolder), settings.Wizard.NeededSpace))
    return true;
  // No is the default button, and any answer but Yes ends the setup. The false result then stops
  // arriveAtSummary and advance.
  if (ask(124, 125, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES) return true;
  forms_.main.CloseDown();
  return false;
}

}  // namespace tw
