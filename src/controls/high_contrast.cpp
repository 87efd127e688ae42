/*
 * Holds the question as a function pointer, so the setting is asked for anew on each call and no
 * answer is cached.
 */
#include "controls/high_contrast.h"

namespace tw {

namespace {

bool systemHighContrast() {
  HIGHCONTRASTA hc = {};
  hc.cbSize = sizeof hc;
  return SystemParametersInfoA(SPI_GETHIGHCONTRAST, sizeof hc, &hc, 0) && (hc.dwFlags & HCF_HIGHCONTRASTON);
}

HighContrastQuery query = systemHighContrast;

}  // namespace

bool highContrast() { return query(); }

HighContrastQuery replaceHighContrastQuery(HighContrastQuery next) {
  HighContrastQuery previous = query;
  // Null restores the system query.
  query = next ? next : systemHighContrast;
  return previous;
}

}  // namespace tw
