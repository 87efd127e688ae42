// Where the language lines go: the control of each (form, page, control) name.
#pragma once

#include <windows.h>

#include "script/language_lines.h"

namespace tw {

struct Forms;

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

}  // namespace tw
