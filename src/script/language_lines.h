// The language lines the program uses: one row per line with the window and control whose
// caption it becomes (for FillLanguage), what it is used for, and its English sample text as
// it stands in an English setup.lng ("%crlf%" and "%err%" not yet replaced). Lines not listed
// here are loaded and ignored.
#pragma once

#include <cstddef>

namespace tw {

struct LanguageLineUse {
  int line;
  const char* form;     // "TfWizard"; empty for a line read at its point of use
  const char* page;     // the wizard page holding the control; empty elsewhere
  const char* control;  // "btnNext"; empty for the form's own caption (its title)
  bool filledAtStart;   // FillLanguage writes it into form/control once after loading
};

struct LanguageLineText {
  const char* use;      // what the line is for, in a few words
  const char* english;  // the English sample text
};

// The form of the uninstaller's lines (141 on). unmarlowen.exe reads them from the table the
// setup ran with and shows its English text where the table lacks one or leaves it empty, so a
// table without them still makes a package.
constexpr const char kUninstallerForm[] = "unmarlowen";
bool isUninstallerLine(const LanguageLineUse& use);

// Ascending by line number.
extern const LanguageLineUse kLanguageLinesUsed[];
extern const size_t kLanguageLinesUsedCount;
// kLanguageLineTexts[i] belongs to kLanguageLinesUsed[i].
extern const LanguageLineText kLanguageLineTexts[];

// The row of a line, or nullptr when the program does not use it.
const LanguageLineUse* findLanguageLineUse(int line);
// The English sample of a line the program uses, or nullptr.
const char* englishLanguageText(int line);

}  // namespace tw
