// The language tables twpack carries inside itself (data/languages/*.lng at build time). A
// script's SetupLanguage may name one of them instead of a file.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tw::twpack {

struct ShippedLanguage {
  const char* name;  // the file name without ".lng", e.g. "English"
  const unsigned char* data;
  size_t size;
};

extern const ShippedLanguage kShippedLanguages[];
extern const size_t kShippedLanguageCount;

// The table called name ("English" or "English.lng", ASCII case ignored), or nothing.
std::optional<std::string_view> findShippedLanguage(std::string_view name);

// The shipped table a language code stands for ("en" -> "English", ASCII case ignored), or
// nothing; `twpack new --language` takes these codes.
std::optional<std::string_view> shippedLanguageOfCode(std::string_view code);
// The codes shippedLanguageOfCode knows, ", " between them, for messages.
std::string shippedLanguageCodes();

// The table used when a script names none.
constexpr const char kDefaultLanguage[] = "English";

}  // namespace tw::twpack
