#include "forms/forms.h"

#include <commctrl.h>

#include "controls/application.h"
#include "controls/label_control.h"
#include "controls/new_gauge.h"
#include "controls/picture_control.h"
#include "controls/system_library.h"
#include "forms/language_targets.h"

namespace tw {

void Forms::make(Form& form) {
  if (form.handle()) return;
  HWND owner = Application::instance().handle();
  if (&form == &progress)
    progress.create(owner);
  else if (&form == &close)
    close.create(owner);
  else if (&form == &exists)
    exists.create(owner);
  else if (&form == &selectFolder)
    selectFolder.create(owner);
  else if (&form == &about)
    about.create(owner);
  else
    return;  // made at start
  if (main.languageLoaded()) fillLanguage(*this, main.language(), &form);
}

bool Forms::makeNextForm() {
  // The wizard's pages first, in the order they come; then the progress window: every
  // installation needs it; the about box last.
  if (wizard.handle() && wizard.makeNextPage()) return true;
  for (Form* form : std::initializer_list<Form*>{&progress, &close, &exists, &selectFolder, &about}) {
    if (!form->handle()) {
      make(*form);
      return true;
    }
  }
  return false;
}

void registerControlClasses(HINSTANCE instance) {
  // The common controls are not linked statically: they load here, after the DLL search was
  // restricted, and the manifest picks version 6. What they import beyond the DLLs already
  // loaded (theming and its drawing helpers) is taken from the system folder by full path
  // first, so their imports find it loaded: some loaders look in the program's folder for the
  // imports of a DLL however the DLL itself was found.
  for (const char* name : {"msimg32.dll", "uxtheme.dll"}) loadSystemLibrary(name);
  if (HMODULE comctl = LoadLibraryA("comctl32.dll")) {
    using InitFn = BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*);
    auto init = reinterpret_cast<InitFn>(reinterpret_cast<void*>(GetProcAddress(comctl, "InitCommonControlsEx")));
    INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_PROGRESS_CLASS | ICC_TREEVIEW_CLASSES | ICC_STANDARD_CLASSES};
    if (init) init(&icc);
  }
  registerLabelClass(instance);
  registerPictureClass(instance);
  registerNewGaugeClass(instance);
}

}  // namespace tw
