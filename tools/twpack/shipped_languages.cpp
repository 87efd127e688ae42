#include "shipped_languages.h"

#include "util/text.h"

namespace tw::twpack {

namespace {
// One row per shipped table: its code and its name in data/languages.
struct LanguageCode {
  const char* code;
  const char* name;
};
constexpr LanguageCode kLanguageCodes[] = {
    {"en", "English"},
};
}  // namespace

std::optional<std::string_view> shippedLanguageOfCode(std::string_view code) {
  for (const LanguageCode& c : kLanguageCodes)
    if (equalsIgnoreCase(code, c.code)) return std::string_view(c.name);
  return std::nullopt;
}

std::string shippedLanguageCodes() {
  std::string out;
  for (const LanguageCode& c : kLanguageCodes) out += (out.empty() ? "" : ", ") + std::string(c.code);
  return out;
}

std::optional<std::string_view> findShippedLanguage(std::string_view name) {
  constexpr std::string_view kExtension = ".lng";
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
