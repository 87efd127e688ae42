// The wizard's setup types, component list and disk-space figures.
#include "forms/wizard_form.h"

namespace tw {

void TfWizard::lbCpsClick() {}

void TfWizard::CalculateNeededSpace() {}

void TfWizard::arriveAtCustomsetup() { lbCpsClick(); }

bool TfWizard::leaveCustomsetup() { return true; }

bool TfWizard::chooseComponents() { return true; }

}  // namespace tw
