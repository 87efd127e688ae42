// The languages a package speaks: the codes authors write (SetupLanguage, SetupLanguages,
// /LANG), the system language and ANSI code page each stands for, which setup-archive entry
// carries each table, and how the runtime picks one.
//
// Setup archive: the first table of SetupLanguages (or the only one) is the entry "setup.lng",
// so a runtime that knows one table reads it; every further table is "setup.<code>.lng"
// ("setup.de.lng"). The packaged script's General/SetupLanguages lists the codes in that order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "script/setup_script.h"

namespace tw {

struct LanguageInfo {
  const char* code;          // "de", "pt-br": lower case
  uint16_t primaryLanguage;  // the primary language of a Windows language id (LANG_GERMAN = 0x07)
  uint16_t codePage;         // the ANSI code page its texts are written in
  const char* shippedName;   // the table twpack ships for it ("German"), or nullptr
};

extern const LanguageInfo kLanguages[];
extern const size_t kLanguageCount;

// The language of a code (ASCII case ignored), or nullptr.
const LanguageInfo* findLanguageCode(std::string_view code);
// The language whose shipped table is called name ("German" or "German.lng"), or nullptr.
const LanguageInfo* findShippedLanguageName(std::string_view name);
// "en, de, fr, ...": every code, for messages.
std::string languageCodeList();

// One item of SetupLanguages: "de" (the shipped table) or "de=file.lng" (the author's table
// for that language).
struct LanguageItem {
  std::string code;  // as written, blanks around it removed
  std::string file;  // empty: the shipped table
};
std::vector<LanguageItem> parseLanguageItems(std::string_view value);

// The codes of the tables a package carries, in archive order: SetupLanguages when the script
// has it; else SetupLanguage when it names a known code or shipped table; else none (one table
// of no known language).
std::vector<std::string> packageLanguageCodes(const SetupScript& script);

// The setup-archive entry of the table at index (0: "setup.lng").
std::string languageEntryName(size_t index, std::string_view code);

// The table the runtime shows: the first whose language is the user's UI language (primary
// language only) and whose code page is the system's ANSI code page; else the first.
size_t chooseLanguage(const std::vector<std::string>& codes, uint16_t userUiLanguage, uint16_t ansiCodePage);

// The index of code among codes (ASCII case ignored), or nothing.
std::optional<size_t> findPackageLanguage(const std::vector<std::string>& codes, std::string_view code);

}  // namespace tw
