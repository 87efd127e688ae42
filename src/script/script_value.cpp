/*
 * Converts script text into colours and font styles, formats both as text again, and names the
 * predefined registry roots.
 */
#include "script/script_value.h"

#include "util/text.h"

namespace tw {

std::optional<Colour> parseColour(std::string_view text) {
  // Unsigned comes first, so 2147483653 gives 0x80000005 rather than failing as a signed number. A
  // value over 32 bits ends here.
  if (auto unsignedValue = parseUInt64(text)) {
    if (*unsignedValue > 0xFFFFFFFFull) return std::nullopt;
    return static_cast<Colour>(*unsignedValue);
  }
  // Negative decimals arrive here: -2147483643 also becomes 0x80000005.
  if (auto signedValue = parseInt32(text)) return static_cast<Colour>(static_cast<uint32_t>(*signedValue));
  return std::nullopt;
}

FontStyle parseFontStyle(std::string_view text, int positions) {
  auto on = [&](int position) {
    // Positions count from 1, and the size test must come before the character is read. With four
    // positions, "01" gives italic alone.
    return position <= positions && text.size() >= static_cast<size_t>(position) && text[position - 1] == '1';
  };
  FontStyle s;
  s.bold = on(1);
  s.italic = on(2);
  s.underline = on(3);
  s.strikeOut = on(4);
  return s;
}

std::string describeFontStyle(const FontStyle& style) {
  std::string out;
  auto add = [&](bool on, const char* name) {
    if (!on) return;
    if (!out.empty()) out += ' ';
    out += name;
  };
  add(style.bold, "bold");
  add(style.italic, "italic");
  add(style.underline, "underline");
  add(style.strikeOut, "strikeout");
  return out.empty() ? "none" : out;
}

std::string formatColour(Colour colour) {
  return "0x" + toHex(static_cast<uint32_t>(colour), 8);
}

std::string rootName(int32_t root) {
  switch (root) {
    case kRootClassesRoot: return "HKEY_CLASSES_ROOT";
    case kRootCurrentUser: return "HKEY_CURRENT_USER";
    case kRootLocalMachine: return "HKEY_LOCAL_MACHINE";
    case kRootUsers: return "HKEY_USERS";
    case kRootCurrentConfig: return "HKEY_CURRENT_CONFIG";
    default: return "";
  }
}

}  // namespace tw
