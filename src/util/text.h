// Text rules shared by every parser and placeholder of the system. Byte strings in the ANSI
// code page; only the ASCII letters A-Z/a-z have a case, every other byte compares as itself.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

char asciiLower(char c);
std::string asciiLower(std::string_view s);
std::string asciiUpper(std::string_view s);
bool equalsIgnoreCase(std::string_view a, std::string_view b);
bool startsWithIgnoreCase(std::string_view s, std::string_view prefix);

// Replaces every occurrence of token, left to right and case-sensitively; the inserted value
// is never searched again. An empty token leaves the text as it is.
std::string replaceAll(std::string_view text, std::string_view token, std::string_view value);

// Integer syntax of scripts and indexes: optional "+" or "-", then decimal digits; or "$"
// followed by hex digits; or (when allowed) "0x"/"0X" followed by hex digits. Decimal must fit
// in a signed 32-bit integer; hex takes up to 32 bits and is read as two's complement, so
// "$FFFFFFFF" is -1. No blanks anywhere. Anything else is not a number.
struct IntSyntax {
  bool allowZeroX = true;
};
std::optional<int32_t> parseInt32(std::string_view s, IntSyntax syntax = {});
int32_t readInt32(std::string_view s, int32_t fallback, IntSyntax syntax = {});

// Unsigned decimal of up to 64 bits, no sign, no blanks.
std::optional<uint64_t> parseUInt64(std::string_view s);

std::string toDecimal(int64_t v);
// Upper-case hex digits, at least minDigits of them (zeros in front): toHex(255, 4) is "00FF".
std::string toHex(uint64_t v, int minDigits = 1);
// Decimal digits, at least minDigits of them (zeros in front): toPaddedDecimal(7, 2) is "07".
// Here rather than printf's, whose formatting code would cost setup.exe some 24 KB.
std::string toPaddedDecimal(uint64_t v, int minDigits);

// The lines of a text: split at LF, a CR before it dropped; a final LF starts no line.
std::vector<std::string_view> splitLines(std::string_view text);

}  // namespace tw
