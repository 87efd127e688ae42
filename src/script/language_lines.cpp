#include "script/language_lines.h"

#include <algorithm>
#include <string_view>

namespace tw {

// setup.exe reads only the first table; the second (what each line is for and its English
// sample) is for the tests, twpack and the uninstaller (its English texts), and is left out of
// a program that never reads it.
const LanguageLineUse kLanguageLinesUsed[] = {
#define TW_LANGUAGE_LINE(line, form, page, control, filled, use, english) {line, form, page, control, filled},
#include "script/language_lines.def"
#undef TW_LANGUAGE_LINE
};

const LanguageLineText kLanguageLineTexts[] = {
#define TW_LANGUAGE_LINE(line, form, page, control, filled, use, english) {use, english},
#include "script/language_lines.def"
#undef TW_LANGUAGE_LINE
};

const size_t kLanguageLinesUsedCount = sizeof kLanguageLinesUsed / sizeof kLanguageLinesUsed[0];

bool isUninstallerLine(const LanguageLineUse& use) { return std::string_view(use.form) == kUninstallerForm; }

const LanguageLineUse* findLanguageLineUse(int line) {
  const LanguageLineUse* end = kLanguageLinesUsed + kLanguageLinesUsedCount;
  const LanguageLineUse* it =
      std::lower_bound(kLanguageLinesUsed, end, line, [](const LanguageLineUse& u, int l) { return u.line < l; });
  return it != end && it->line == line ? it : nullptr;
}

const char* englishLanguageText(int line) {
  const LanguageLineUse* use = findLanguageLineUse(line);
  return use ? kLanguageLineTexts[use - kLanguageLinesUsed].english : nullptr;
}

}  // namespace tw
