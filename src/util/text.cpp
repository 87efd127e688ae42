/*
 * Converts and compares text byte by byte, without the C locale. The case-blind comparisons all go
 * through asciiLower for single characters, and both hex notations of parseInt32 end in parseHex.
 * The signed and unsigned parsers accept a string as a whole or return nothing, so trailing
 * characters make a number invalid.
 */
#include "util/text.h"

#include <limits>

namespace tw {

char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string asciiLower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = asciiLower(c);
  return out;
}

std::string asciiUpper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  return out;
}

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (asciiLower(a[i]) != asciiLower(b[i])) return false;
  return true;
}

bool startsWithIgnoreCase(std::string_view s, std::string_view prefix) {
  // The size test comes first, so a text shorter than the prefix is simply no match.
  return s.size() >= prefix.size() && equalsIgnoreCase(s.substr(0, prefix.size()), prefix);
}

std::string replaceAll(std::string_view text, std::string_view token, std::string_view value) {
  // An empty token would be found at every position without moving pos, and the loop would not
  // end.
  if (token.empty()) return std::string(text);
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  for (;;) {
    size_t hit = text.find(token, pos);
    if (hit == std::string_view::npos) break;
    out.append(text, pos, hit - pos);
    out.append(value);
    // Continues behind the match, so matches do not overlap: replacing "aa" by "b" in "aaa" gives
    // "ba".
    pos = hit + token.size();
  }
  out.append(text, pos, std::string_view::npos);
  return out;
}

namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<int32_t> parseHex(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  uint64_t v = 0;
  for (char c : digits) {
    int d = hexValue(c);
    if (d < 0) return std::nullopt;
    v = v * 16 + static_cast<uint64_t>(d);
    // Testing after each digit keeps v small enough that the next multiplication cannot overflow.
    // Leading zeros are harmless: the limit is on the value, not on the digit count.
    if (v > 0xFFFFFFFFull) return std::nullopt;
  }
  return static_cast<int32_t>(static_cast<uint32_t>(v));
}

}  // namespace

std::optional<int32_t> parseInt32(std::string_view s, IntSyntax syntax) {
  if (s.empty()) return std::nullopt;
  // The hex forms are tested before the sign, so "-$10" is not a number: after the "-" only
  // decimal digits pass.
  if (s[0] == '$') return parseHex(s.substr(1));
  if (syntax.allowZeroX && s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X'))
    return parseHex(s.substr(2));
  bool negative = false;
  size_t i = 0;
  if (s[0] == '+' || s[0] == '-') {
    negative = s[0] == '-';
    i = 1;
  }
  // A sign with no digits after it is not a number.
  if (i == s.size()) return std::nullopt;
  int64_t v = 0;
  for (; i < s.size(); ++i) {
    char c = s[i];
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
    // Lets 2147483648 through because the sign is applied later: "-2147483648" is valid, while the
    // positive value fails the range test below.
    if (v > static_cast<int64_t>(std::numeric_limits<int32_t>::max()) + 1) return std::nullopt;
  }
  if (negative) v = -v;
  if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
    return std::nullopt;
  return static_cast<int32_t>(v);
}

int32_t readInt32(std::string_view s, int32_t fallback, IntSyntax syntax) {
  return parseInt32(s, syntax).value_or(fallback);
}

std::optional<uint64_t> parseUInt64(std::string_view s) {
  if (s.empty()) return std::nullopt;
  uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    uint64_t d = static_cast<uint64_t>(c - '0');
    // Tests before multiplying, since v * 10 + d could wrap. At v = 1844674407370955161 a final 5
    // still fits and a 6 is refused.
    if (v > (std::numeric_limits<uint64_t>::max() - d) / 10) return std::nullopt;
    v = v * 10 + d;
  }
  return v;
}

std::string toDecimal(int64_t v) { return std::to_string(v); }

std::string toHex(uint64_t v, int minDigits) {
  std::string digits;
  // The body runs at least once, so 0 gives "0" and not an empty string.
  do {
    digits.insert(digits.begin(), "0123456789ABCDEF"[v & 15]);
    v >>= 4;
  } while (v);
  if (static_cast<int>(digits.size()) < minDigits) digits.insert(0, minDigits - digits.size(), '0');
  return digits;
}

// The views point into text, which must outlive them.
std::vector<std::string_view> splitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    // Without a final LF this is one past the size, which also ends the loop.
    start = end + 1;
  }
  return lines;
}

std::string toPaddedDecimal(uint64_t v, int minDigits) {
  std::string digits;
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + v % 10));
    v /= 10;
  } while (v);
  if (static_cast<int>(digits.size()) < minDigits) digits.insert(0, minDigits - digits.size(), '0');
  return digits;
}

}  // namespace tw
