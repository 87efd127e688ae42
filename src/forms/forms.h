// Every window of the program and the extraction routine they share, owned here and alive
// until the program ends. The main window, the extraction window and the wizard with its
// Welcome page are made at start; the other pages and forms, which the first page does not
// need, on first use or while the setup waits on its first page (makeNextForm), whichever
// comes first.
#pragma once

#include <optional>
#include <string>

#include "forms/about_form.h"
#include "forms/close_form.h"
#include "forms/exists_form.h"
#include "forms/main_form.h"
#include "forms/progress_form.h"
#include "forms/select_folder_form.h"
#include "forms/tmp_form.h"
#include "forms/wizard_form.h"
#include "install/deployment_log.h"
#include "package/archive_extract.h"

namespace tw {

struct Forms {
  Forms() : main(*this), about(*this), wizard(*this), progress(*this), selectFolder(*this), close(*this), exists(*this) {}

  ArchiveExtractor extractor;
  // The deployment log the run writes to, when /LOG asked for one.
  DeploymentLog* deployment = nullptr;
  // /LANG: the language the setup is to speak, whatever the user's.
  std::optional<std::string> languageSwitch;
  TfMain main;
  TfTmp tmp;
  TfAbout about;
  TfWizard wizard;
  TfProgress progress;
  TfSelectFolder selectFolder;
  TfClose close;
  TfExists exists;

  // Makes the form's window unless it is made; a form made after the language table was
  // loaded takes its texts from it at once. Returns the form.
  template <typename F>
  F& made(F& form) {
    make(form);
    return form;
  }
  void make(Form& form);
  // Makes one wizard page or form not made yet; false when none is left.
  bool makeNextForm();
};

// Registers the window classes of our own controls and loads the system's common controls.
// Call once, before the first form is created.
void registerControlClasses(HINSTANCE instance);

}  // namespace tw
