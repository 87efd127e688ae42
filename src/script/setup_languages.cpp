/*
 * Holds the table of known languages and turns a script's language settings into an ordered list
 * of codes. A position in that list is what ties the steps together: packageLanguageCodes fixes
 * the order, languageEntryName derives an archive entry from a position, and chooseLanguage and
 * findPackageLanguage return one. Reordering or dropping codes between these calls would therefore
 * pair a language with another one's table.
 */
#include "script/setup_languages.h"

#include "util/text.h"

namespace tw {

// Codes without a shipped table are there for authors' own tables; their code pages keep a
// Polish or Russian table from being chosen on a system that would show it wrong.
const LanguageInfo kLanguages[] = {
    {"en", 0x09, 1252, "English"},
    {"de", 0x07, 1252, "German"},
    {"fr", 0x0c, 1252, "French"},
    {"es", 0x0a, 1252, "Spanish"},
    {"it", 0x10, 1252, "Italian"},
    {"nl", 0x13, 1252, "Dutch"},
    {"pt-br", 0x16, 1252, "BrazilianPortuguese"},
    {"da", 0x06, 1252, nullptr},
    {"fi", 0x0b, 1252, nullptr},
    {"no", 0x14, 1252, nullptr},
    {"sv", 0x1d, 1252, nullptr},
    {"cs", 0x05, 1250, nullptr},
    {"hu", 0x0e, 1250, nullptr},
    {"pl", 0x15, 1250, nullptr},
    {"ru", 0x19, 1251, nullptr},
    {"el", 0x08, 1253, nullptr},
    {"tr", 0x1f, 1254, nullptr},
    {"ja", 0x11, 932, nullptr},
};
const size_t kLanguageCount = sizeof kLanguages / sizeof kLanguages[0];

namespace {

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

}  // namespace

const LanguageInfo* findLanguageCode(std::string_view code) {
  for (const LanguageInfo& l : kLanguages)
    if (equalsIgnoreCase(code, l.code)) return &l;
  return nullptr;
}

const LanguageInfo* findShippedLanguageName(std::string_view name) {
  constexpr std::string_view kExtension = ".lng";
  // The strict comparison keeps a bare ".lng" from being cut down to an empty name.
  if (name.size() > kExtension.size() && equalsIgnoreCase(name.substr(name.size() - kExtension.size()), kExtension))
    name.remove_suffix(kExtension.size());
  for (const LanguageInfo& l : kLanguages)
    if (l.shippedName && equalsIgnoreCase(name, l.shippedName)) return &l;
  return nullptr;
}

std::string languageCodeList() {
  std::string out;
  for (const LanguageInfo& l : kLanguages) out += (out.empty() ? "" : ", ") + std::string(l.code);
  return out;
}

std::vector<LanguageItem> parseLanguageItems(std::string_view value) {
  std::vector<LanguageItem> items;
  size_t start = 0;
  // "<=" lets a trailing comma yield a last empty item: for "de," start becomes 3, the size, and
  // one more pass runs. An empty value likewise gives one item with an empty code.
  while (start <= value.size()) {
    size_t comma = value.find(',', start);
    std::string_view item = value.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    size_t eq = item.find('=');
    LanguageItem out;
    // Without "=", eq is npos and substr takes the whole item; " de = my.lng" gives "de" and
    // "my.lng".
    out.code = std::string(trimmed(item.substr(0, eq)));
    if (eq != std::string_view::npos) out.file = std::string(trimmed(item.substr(eq + 1)));
    items.push_back(std::move(out));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return items;
}

std::vector<std::string> packageLanguageCodes(const SetupScript& script) {
  std::vector<std::string> codes;
  if (const ScriptEntry* several = script.entry("General", "SetupLanguages")) {
    // Unknown and empty codes are kept, so positions still match the items as written.
    for (const LanguageItem& item : parseLanguageItems(several->value)) codes.push_back(asciiLower(item.code));
    return codes;
  }
  if (const ScriptEntry* one = script.entry("General", "SetupLanguage")) {
    // The code is tried before the table name, so both "de" and "German.lng" end up as "de".
    const LanguageInfo* l = findLanguageCode(trimmed(one->value));
    if (!l) l = findShippedLanguageName(trimmed(one->value));
    if (l) codes.push_back(l->code);
    return codes;
  }
  codes.push_back("en");  // twpack packs English when the script names no language
  return codes;
}

std::string languageEntryName(size_t index, std::string_view code) {
  if (index == 0) return "setup.lng";
  return "setup." + asciiLower(code) + ".lng";
}

size_t chooseLanguage(const std::vector<std::string>& codes, uint16_t userUiLanguage, uint16_t ansiCodePage) {
  // The low ten bits hold the primary language, the rest the regional variant: 0x0407 and 0x0c07
  // both give 0x07, German.
  const uint16_t primary = userUiLanguage & 0x3ff;
  for (size_t i = 0; i < codes.size(); ++i) {
    const LanguageInfo* l = findLanguageCode(codes[i]);
    if (l && l->primaryLanguage == primary && l->codePage == ansiCodePage) return i;
  }
  // Also returned for an empty list, where 0 is no valid index into codes.
  return 0;
}

std::optional<size_t> findPackageLanguage(const std::vector<std::string>& codes, std::string_view code) {
  for (size_t i = 0; i < codes.size(); ++i)
    if (equalsIgnoreCase(codes[i], code)) return i;
  return std::nullopt;
}

}  // namespace tw
