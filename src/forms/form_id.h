// Names of the forms and wizard pages that take texts from the language table.
#pragma once

namespace tw {

enum class FormId {
  About,
  Close,
  Exists,
  Progress,
  SelectFolder,
  Wizard,
  PageWelcome,
  PageLicense,
  PageReadme,
  PageUserinfo,
  PageDestination,
  PageSetuptype,
  PageCustomsetup,
  PageStartmenu,
  PageSummary,
  PageComplete,
};

}  // namespace tw
