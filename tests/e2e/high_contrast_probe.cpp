// Linked into a test build of the runtime only: it sees a high-contrast theme on, which the
// system under test cannot be made to report (Wine refuses SPI_SETHIGHCONTRAST).
#include "controls/high_contrast.h"

namespace {

bool alwaysOn() { return true; }

[[maybe_unused]] const bool installed = (tw::replaceHighContrastQuery(alwaysOn), true);

}  // namespace
