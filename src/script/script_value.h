// Value encodings of the setup script. Each parser returns nothing for a text that is not
// of its type; the reader then falls back to the caller's default.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tw {

// A colour in the layout 0x00BBGGRR; values with the top bit set, 0x80000000 + n, stand for
// the system colour with index n.
using Colour = uint32_t;
constexpr Colour kSystemColourFlag = 0x80000000u;

// Decimal 0..4294967295, a negative decimal down to -2147483648 (two's complement), or
// "0x"/"$" hex of up to 32 bits. Authors write system colours as 2147483653, which is beyond
// a signed 32-bit integer, so colours do not go through the plain integer rule.
std::optional<Colour> parseColour(std::string_view text);

// One flag per position: bold, italic, underline, strike-out. Only the character "1" turns a
// position on; a missing position is off; characters past `positions` are not looked at.
struct FontStyle {
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool strikeOut = false;
  bool operator==(const FontStyle& o) const {
    return bold == o.bold && italic == o.italic && underline == o.underline && strikeOut == o.strikeOut;
  }
};
FontStyle parseFontStyle(std::string_view text, int positions = 4);

// "bold italic underline strikeout" for the styles that are on, "none" when none is.
std::string describeFontStyle(const FontStyle& style);

// "0x00BBGGRR" with eight upper-case hex digits.
std::string formatColour(Colour colour);

// The predefined registry roots the setup script names as signed decimals.
constexpr int32_t kRootClassesRoot = INT32_MIN;          // 0x80000000
constexpr int32_t kRootCurrentUser = INT32_MIN + 1;      // 0x80000001
constexpr int32_t kRootLocalMachine = INT32_MIN + 2;     // 0x80000002
constexpr int32_t kRootUsers = INT32_MIN + 3;            // 0x80000003
constexpr int32_t kRootCurrentConfig = INT32_MIN + 5;    // 0x80000005
// "HKEY_CURRENT_USER" and the like; empty for a value that is no predefined root.
std::string rootName(int32_t root);

}  // namespace tw
