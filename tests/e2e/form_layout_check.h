// The forms of a running program against the dialog templates in its executable: which window
// is which template's, and each form's client size and controls' places at a DPI.
#pragma once

#include <windows.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "controls/dialog_template.h"

namespace tw::test {

// The executable's dialog templates by id; empty when it cannot be read.
std::map<int, DialogLayout> dialogTemplates(const std::string& executable);
// Every dialog of the process: its forms and their child forms, hidden ones included.
std::vector<HWND> dialogsOf(DWORD pid);
// The dialog whose controls are the template's; nullptr when none is.
HWND dialogOfTemplate(const std::vector<HWND>& dialogs, const DialogLayout& layout);
// A control's rectangle in the dialog's client area.
RECT placeInDialog(HWND dialog, HWND control);
// A template length at the DPI, ±1 pixel.
void expectScaled(int actual, int at96, UINT dpi, const std::string& what);
// Each template's form with its client size and every control at the template's places scaled
// to the DPI, but for the controls `placedByTheForm(templateId, controlId)` names.
void expectFormsAt(DWORD pid, const std::map<int, DialogLayout>& templates, UINT dpi,
                   const std::function<bool(int, int)>& placedByTheForm = {});

}  // namespace tw::test
