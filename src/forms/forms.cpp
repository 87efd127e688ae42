#include "forms/forms.h"

#include <commctrl.h>

#include "controls/label_control.h"
#include "controls/new_gauge.h"
#include "controls/picture_control.h"
#include "controls/system_library.h"

namespace tw {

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
