/*
 * Pins down the edge behaviour of the text helpers: ASCII-only case handling, token replacement,
 * strict number parsing, number formatting and line splitting. Larger groups run from a table
 * whose rows pair inputs with the expected result, and a single loop passes each row to the
 * helper. The loops use EXPECT macros, so a failing row is reported with its input and the later
 * rows still run. The tests share no state and can run in any order.
 */
#include "util/text.h"

#include <gtest/gtest.h>

namespace tw {
namespace {

TEST(TextTest, CaseIgnoresOnlyAsciiLetters) {
  EXPECT_TRUE(equalsIgnoreCase("Setup.MTW", "setup.mtw"));
  // A bare prefix is not a match; the lengths must agree too.
  EXPECT_FALSE(equalsIgnoreCase("setup", "setup.mtw"));
  // 0xC4 and 0xE4 are upper and lower A-umlaut in code page 1252; they stay distinct.
  EXPECT_FALSE(equalsIgnoreCase("\xC4", "\xE4"));
  // The hex escape ends at z because z is not a hex digit; a letter from a to f there would be
  // absorbed into the escape.
  EXPECT_EQ(asciiLower("ABC\xC4z"), "abc\xC4z");
  EXPECT_EQ(asciiUpper("abc\xE4Z1"), "ABC\xE4Z1");
  EXPECT_TRUE(startsWithIgnoreCase("DISK12", "disk"));
  EXPECT_FALSE(startsWithIgnoreCase("dis", "disk"));
}

struct ReplaceCase {
  const char* text;
  const char* token;
  const char* value;
  const char* expected;
};

TEST(TextTest, ReplaceAll) {
  // The last row fixes the empty token: the text comes back unchanged instead of matching at every
  // position.
  const ReplaceCase cases[] = {
      {"a%x%b%x%c", "%x%", "1", "a1b1c"},
      {"%x%%x%", "%x%", "%x%", "%x%%x%"},    // inserted text is not searched again
      {"%X%", "%x%", "1", "%X%"},            // case-sensitive
      {"aaa", "aa", "b", "ba"},              // left to right, no overlap
      {"", "%x%", "1", ""},
      {"no token", "%x%", "1", "no token"},
      {"%crlf%", "%crlf%", "\r\n", "\r\n"},
      {"abc", "", "z", "abc"},
  };
  for (const auto& c : cases) EXPECT_EQ(replaceAll(c.text, c.token, c.value), c.expected) << c.text;
}

// When valid is false, value is just a filler and is not compared.
struct IntCase {
  const char* text;
  bool allowZeroX;
  bool valid;
  int32_t value;
};

TEST(TextTest, ParseInt32) {
  // Decimal input must fit the signed range, but hex input may fill all 32 bits: $ffffffff becomes
  // -1, while $100000000 needs a 33rd bit and is refused.
  const IntCase cases[] = {
      {"0", true, true, 0},
      {"-2147483647", true, true, -2147483647},
      {"-2147483648", true, true, INT32_MIN},
      {"2147483647", true, true, INT32_MAX},
      {"2147483648", true, false, 0},
      {"-2147483649", true, false, 0},
      {"+12", true, true, 12},
      {"$FF", true, true, 255},
      {"$ffffffff", true, true, -1},
      {"$100000000", true, false, 0},
      {"0x0000FF", true, true, 255},
      {"0X10", true, true, 16},
      {"0x10", false, false, 0},
      {"$", true, false, 0},
      {"0x", true, false, 0},
      {"-", true, false, 0},
      {"", true, false, 0},
      {" 1", true, false, 0},
      {"1 ", true, false, 0},
      {"12a", true, false, 0},
      {"99999999999999999999", true, false, 0},
  };
  for (const auto& c : cases) {
    auto v = parseInt32(c.text, IntSyntax{c.allowZeroX});
    EXPECT_EQ(v.has_value(), c.valid) << c.text;
    // EXPECT_EQ does not stop the test, so v is checked again before it is dereferenced.
    if (c.valid && v) {
      EXPECT_EQ(*v, c.value) << c.text;
    }
  }
  // The second argument is the fallback, returned only when the text does not parse.
  EXPECT_EQ(readInt32("x", 16), 16);
  EXPECT_EQ(readInt32("8", 16), 8);
}

TEST(TextTest, ParseUInt64) {
  EXPECT_EQ(parseUInt64("18446744073709551615"), UINT64_MAX);
  EXPECT_FALSE(parseUInt64("18446744073709551616"));
  EXPECT_FALSE(parseUInt64("-1"));
  EXPECT_FALSE(parseUInt64(""));
  // Leading zeros do not switch to octal, which would give 10.
  EXPECT_EQ(parseUInt64("0012"), 12u);
}

TEST(TextTest, ToHex) {
  struct Case {
    uint64_t value;
    int minDigits;
    const char* expected;
  };
  // minDigits pads with zeros but never truncates: 0xABCDEF with 2 keeps its six digits.
  const Case cases[] = {
      {0, 1, "0"},          {0, 8, "00000000"},           {255, 4, "00FF"},
      {0xABCDEF, 2, "ABCDEF"}, {0x80004005u, 8, "80004005"}, {UINT64_MAX, 1, "FFFFFFFFFFFFFFFF"},
  };
  for (const Case& c : cases) EXPECT_EQ(toHex(c.value, c.minDigits), c.expected) << c.value << " " << c.minDigits;
}

TEST(TextTest, SplitLines) {
  struct Case {
    const char* text;
    std::vector<std::string_view> lines;
  };
  // A final line break adds no empty last line, and a lone carriage return stays inside its line.
  const Case cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\nb", {"a", "b"}},
      {"\r\n\r\nc", {"", "", "c"}},
      {"a\rb\n", {"a\rb"}},
  };
  for (const Case& c : cases) EXPECT_EQ(splitLines(c.text), c.lines) << c.text;
}

TEST(TextTest, ToPaddedDecimal) {
  struct Case {
    uint64_t value;
    int minDigits;
    const char* expected;
  };
  const Case cases[] = {
      {0, 1, "0"}, {0, 4, "0000"}, {7, 2, "07"}, {1980, 4, "1980"}, {12345, 2, "12345"}, {UINT64_MAX, 1, "18446744073709551615"},
  };
  for (const Case& c : cases) EXPECT_EQ(toPaddedDecimal(c.value, c.minDigits), c.expected) << c.value << " " << c.minDigits;
}

}  // namespace
}  // namespace tw
