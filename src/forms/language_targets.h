// Where the language lines go: the control of each (form, page, control) name.
#pragma once

#include <windows.h>

#include "script/language_lines.h"
#include "script/language_table.h"

namespace tw {

struct Forms;
class Form;

struct NamedControl {
  const char* form;     // "TfWizard"
  const char* page;     // the wizard page; empty elsewhere
  const char* control;  // "btnNext"
  int id;
};

extern const NamedControl kNamedControls[];
extern const size_t kNamedControlCount;

// The window whose caption a line becomes: the form itself for an empty control name.
// nullptr when the names are unknown.
HWND languageTarget(Forms& forms, const LanguageLineUse& use);

// Writes the lines FillLanguage writes into the forms made so far, or into `only` alone.
void fillLanguage(Forms& forms, const LanguageTable& table, const Form* only = nullptr);

}  // namespace tw
