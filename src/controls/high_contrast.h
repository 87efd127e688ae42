// High contrast: with a high-contrast theme on, our own painting (the background, the wizard's
// picture, the gauge, the labels) takes the system's colours in place of the script's, so that
// texts stay as readable as the theme makes the system's own controls.
#pragma once

#include <windows.h>

namespace tw {

// Whether a high-contrast theme is on now (SPI_GETHIGHCONTRAST, unless a test replaced it).
bool highContrast();

// The question asked of the system; a test build replaces it, since the system may refuse to
// switch the theme on (Wine does). Returns the previous one.
using HighContrastQuery = bool (*)();
HighContrastQuery replaceHighContrastQuery(HighContrastQuery query);

}  // namespace tw
