/*
 * Looks up the built-in language tables, by language code or by table name. A code leads first to
 * a name, which findShippedLanguage then turns into the table's bytes.
 */
#include "shipped_languages.h"

#include "script/setup_languages.h"
#include "util/text.h"

namespace tw::twpack {

std::optional<std::string_view> shippedLanguageOfCode(std::string_view code) {
  const LanguageInfo* language = findLanguageCode(code);
  // A known language without a shipped table gets the same answer as an unknown code.
  if (!language || !language->shippedName) return std::nullopt;
  return std::string_view(language->shippedName);
}

std::string shippedLanguageCodes() {
  std::string out;
  for (size_t i = 0; i < kLanguageCount; ++i)
    if (kLanguages[i].shippedName) out += (out.empty() ? "" : ", ") + std::string(kLanguages[i].code);
  return out;
}

std::optional<std::string_view> findShippedLanguage(std::string_view name) {
  constexpr std::string_view kExtension = ".lng";
  // Strictly longer, so a bare ".lng" is not cut down to an empty name.
  if (name.size() > kExtension.size() &&
      equalsIgnoreCase(name.substr(name.size() - kExtension.size()), kExtension))
    name.remove_suffix(kExtension.size());
  for (size_t i = 0; i < kShippedLanguageCount; ++i) {
    const ShippedLanguage& language = kShippedLanguages[i];
    if (equalsIgnoreCase(name, language.name))
      return std::string_view(reinterpret_cast<const char*>(language.data), language.size);
  }
  return std::nullopt;
}

}  // namespace tw::twpack
