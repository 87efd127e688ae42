/*
 * Checks the parser for scripts made of sections with key=value lines, and the typed readers built
 * on it. Parsing sorts lines into sections, entries and strays and remembers their line numbers. A
 * reader then looks up one key and turns its text into a string, number, flag, colour, registry
 * root or font style, using the caller's fallback when the key is absent. The last tests cover
 * loading from disk and the line splitter beneath the parser.
 */
#include "script/setup_script.h"

#include <gtest/gtest.h>

#include "support/temp_folder.h"
#include "util/file_io.h"

namespace tw {
namespace {

struct LookupCase {
  const char* name;
  const char* script;
  const char* section;
  const char* key;
  const char* expected;  // nullptr: the key is absent
};

TEST(SetupScriptTest, Lookup) {
  // A line that fails as a header leaves the lines below it in whatever section was open before.
  // In these rows none was open, so their keys are not found either. Sections of the same name are
  // not merged: B in the second [s] stays out of reach.
  const LookupCase cases[] = {
      {"plain", "[General]\r\nAppname=Tool\r\n", "General", "Appname", "Tool"},
      {"section and key ignore case", "[general]\r\nAPPNAME=Tool", "GENERAL", "appname", "Tool"},
      {"only ASCII letters fold", "[\xC4]\r\nA=1", "\xE4", "A", nullptr},
      {"blanks around = make another key", "[Background]\r\nShow = 1\r\n", "Background", "Show", nullptr},
      {"that key is the text before =", "[Background]\r\nShow = 1\r\n", "Background", "Show ", " 1"},
      {"quotes stay", "[B]\r\nCaption=\"My App\"", "B", "Caption", "\"My App\""},
      {"value keeps later =", "[S]\r\nA=b=c", "S", "A", "b=c"},
      {"present but empty", "[S]\r\nA=\r\n", "S", "A", ""},
      {"first key wins", "[S]\r\nA=1\r\na=2\r\n", "S", "A", "1"},
      {"lines before the first section are ignored", "A=1\r\n[S]\r\nB=2", "S", "A", nullptr},
      {"no comment syntax", "[S]\r\n;A=1", "S", ";A", "1"},
      {"a commented key is not the key", "[S]\r\n;A=1", "S", "A", nullptr},
      {"header with a trailing blank is no header", "[S] \r\nA=1", "S", "A", nullptr},
      {"header with a leading blank is no header", " [S]\r\nA=1", "S", "A", nullptr},
      {"text after ] is no header", "[S]x\r\nA=1", "S]x", "A", nullptr},
      {"header name is taken as is", "[a=b]\r\nA=1", "a=b", "A", "1"},
      {"empty section name", "[]\r\nA=1", "", "A", "1"},
      {"a header ends the section before", "[S]\r\n[T]\r\nA=1", "S", "A", nullptr},
      {"first section of a name wins", "[S]\r\nA=1\r\n[s]\r\nA=2\r\nB=3", "S", "B", nullptr},
      {"lone LF ends a line", "[S]\nA=1\nB=2", "S", "B", "2"},
      {"lone CR ends a line", "[S]\rA=1\rB=2", "S", "A", "1"},
      {"last line without line end", "[S]\r\nA=last", "S", "A", "last"},
      {"empty lines are ignored", "[S]\r\n\r\n\r\nA=1", "S", "A", "1"},
      {"a line without = defines nothing", "[S]\r\nA\r\nA=2", "S", "A", "2"},
      {"empty key", "[S]\r\n=x", "S", "", "x"},
      {"absent section", "[S]\r\nA=1", "T", "A", nullptr},
      {"empty file", "", "S", "A", nullptr},
  };
  for (const auto& c : cases) {
    SetupScript s = SetupScript::parse(c.script);
    if (c.expected) {
      // No script in the table contains the text <default>, so getting it back shows that the key
      // was not found. A key that is present but empty gives an empty string instead.
      EXPECT_EQ(s.readString(c.section, c.key, "<default>"), c.expected) << c.name;
      EXPECT_TRUE(s.hasKey(c.section, c.key)) << c.name;
    } else {
      EXPECT_EQ(s.readString(c.section, c.key, "<default>"), "<default>") << c.name;
    }
  }
}

TEST(SetupScriptTest, KeysInFileOrderWithLineNumbers) {
  SetupScript s = SetupScript::parse(
      "pre\r\n[C1]\r\nDesc=x\n\"a\",\"b\"=1\rstray\r\n\"a\",\"b\"=2\r\n[c1]\r\nlater=1\r\n");
  // Duplicate keys are listed twice, and only the first section of the name is read, so the key
  // later is missing.
  EXPECT_EQ(s.keys("c1"), (std::vector<std::string>{"Desc", "\"a\",\"b\"", "\"a\",\"b\""}));
  const ScriptSection* c1 = s.section("C1");
  ASSERT_NE(c1, nullptr);
  EXPECT_EQ(c1->line, 2);
  ASSERT_EQ(c1->entries.size(), 3u);
  EXPECT_EQ(c1->entries[1].line, 4);
  EXPECT_EQ(c1->entries[2].line, 6);
  ASSERT_EQ(c1->strays.size(), 1u);
  EXPECT_EQ(c1->strays[0].line, 5);
  ASSERT_EQ(s.preamble().size(), 1u);
  EXPECT_EQ(s.sections().size(), 2u);
  EXPECT_EQ(s.sections()[1].line, 7);
  EXPECT_EQ(s.entry("C1", "\"A\",\"B\"")->value, "1");
  EXPECT_TRUE(s.keys("missing").empty());
  // The CRLF at the very end does not open a ninth line.
  EXPECT_EQ(s.lineCount(), 8);
}

// Selects the typed reader that the loop in TypedReading calls for a row.
enum class Kind { Integer, Boolean, Colour, Root };

struct TypedCase {
  Kind kind;
  const char* value;  // nullptr: key absent
  // 64 bits wide, like expected, so that one table can hold negative integers as well as colours
  // above 2147483647.
  int64_t fallback;
  int64_t expected;
};

TEST(SetupScriptTest, TypedReading) {
  // A colour may be written as an unsigned or a signed 32-bit number: 2147483653 and -2147483643
  // differ by 4294967296 and both give 0x80000005. 4294967296 itself needs a 33rd bit, so the
  // fallback 9 is returned.
  const TypedCase cases[] = {
      {Kind::Integer, "12", 7, 12},
      {Kind::Integer, "-5", 7, -5},
      {Kind::Integer, "+5", 7, 5},
      {Kind::Integer, "0x0000FF", 7, 255},
      {Kind::Integer, "0X1f", 7, 31},
      {Kind::Integer, "$ff", 7, 255},
      {Kind::Integer, " 12", 7, 7},
      {Kind::Integer, "12 ", 7, 7},
      {Kind::Integer, "1.5", 7, 7},
      {Kind::Integer, "2147483648", 7, 7},
      {Kind::Integer, "", 7, 7},
      {Kind::Integer, nullptr, 7, 7},
      {Kind::Boolean, "0", 1, 0},
      {Kind::Boolean, "2", 0, 1},
      {Kind::Boolean, "-1", 0, 1},
      {Kind::Boolean, "yes", 1, 1},
      {Kind::Boolean, "yes", 0, 0},
      {Kind::Boolean, "", 1, 1},
      {Kind::Boolean, nullptr, 1, 1},
      {Kind::Colour, "8421376", 0, 0x808000},
      {Kind::Colour, "0x0000FF", 0, 255},
      {Kind::Colour, "255", 0, 255},
      {Kind::Colour, "2147483653", 0, 0x80000005},
      {Kind::Colour, "4294967295", 0, 0xFFFFFFFF},
      {Kind::Colour, "4294967296", 9, 9},
      {Kind::Colour, "-2147483643", 0, 0x80000005},
      {Kind::Colour, "$80000005", 0, 0x80000005},
      {Kind::Colour, "red", 9, 9},
      {Kind::Colour, nullptr, 2147483653, 2147483653},
      {Kind::Root, "-2147483647", 0, kRootCurrentUser},
      {Kind::Root, "-2147483646", 0, kRootLocalMachine},
      {Kind::Root, "HKEY_CURRENT_USER", 0, 0},
      {Kind::Root, nullptr, 0, 0},
  };
  for (const auto& c : cases) {
    // For an absent key the section is still there, so the lookup fails at the key and not at the
    // section.
    std::string text = c.value ? std::string("[S]\r\nK=") + c.value + "\r\n" : std::string("[S]\r\n");
    SetupScript s = SetupScript::parse(text);
    int64_t got = 0;
    switch (c.kind) {
      case Kind::Integer: got = s.readInteger("S", "K", static_cast<int32_t>(c.fallback)); break;
      // Flags are read as integers, so 2 and -1 both mean true. The word yes is no number and
      // leaves the fallback in force, which the two yes rows show with opposite fallbacks.
      case Kind::Boolean: got = s.readBool("S", "K", c.fallback != 0) ? 1 : 0; break;
      case Kind::Colour: got = s.readColour("S", "K", static_cast<Colour>(c.fallback)); break;
      // A root is accepted as a number only; the name HKEY_CURRENT_USER yields the fallback.
      case Kind::Root: got = s.readRoot("S", "K", static_cast<int32_t>(c.fallback)); break;
    }
    EXPECT_EQ(got, c.expected) << (c.value ? c.value : "(absent)");
  }
}

struct StyleCase {
  const char* value;  // nullptr: key absent
  // How many characters of the text count. With 2, the text 0011 sets nothing, because its ones
  // stand third and fourth.
  int positions;
  FontStyle expected;
};

TEST(SetupScriptTest, FontStyle) {
  // Each position switches one flag, and only the character 1 turns it on: X1 sets the second flag
  // and 2222 sets none. Short text leaves the remaining flags off, and a fifth character is
  // ignored.
  const StyleCase cases[] = {
      {"1", 4, {true, false, false, false}},
      {"0011", 4, {false, false, true, true}},
      {"X1", 4, {false, true, false, false}},
      {"1100", 4, {true, true, false, false}},
      {"2222", 4, {false, false, false, false}},
      {"11111", 4, {true, true, true, true}},
      {"", 4, {}},
      {nullptr, 4, {}},
      {"0011", 2, {}},
      {"11", 2, {true, true, false, false}},
  };
  for (const auto& c : cases) {
    std::string text = c.value ? std::string("[S]\r\nK=") + c.value : std::string("[S]");
    SetupScript s = SetupScript::parse(text);
    EXPECT_TRUE(s.readFontStyle("S", "K", "0000", c.positions) == c.expected) << (c.value ? c.value : "(absent)");
  }
  // The fallback is itself a style text.
  EXPECT_TRUE(SetupScript().readFontStyle("S", "K", "01") == (FontStyle{false, true, false, false}));
  // The words appear in flag order. With no flag set the text is none, not an empty string.
  EXPECT_EQ(describeFontStyle({true, false, true, false}), "bold underline");
  EXPECT_EQ(describeFontStyle({}), "none");
}

TEST(SetupScriptTest, LoadsFilesAndNamesMissingOnes) {
  test::TempFolder dir;
  test::writeFile(dir / "Setup.mtw", "[General]\r\nAppname=Tool\r\n");
  EXPECT_EQ(SetupScript::load(dir / "Setup.mtw").readString("General", "Appname", ""), "Tool");
  // The failure has to be an IoError whose message contains the file name; if load returns
  // normally, FAIL is reached.
  try {
    SetupScript::load(dir / "missing.mtw");
    FAIL() << "no error for a missing file";
  } catch (const IoError& e) {
    EXPECT_NE(std::string(e.what()).find("missing.mtw"), std::string::npos);
  }
}

TEST(SetupScriptTest, SplitLinesKeepsEachLineEnd) {
  std::vector<std::string> ends;
  // The run CR CR LF after d is a lone CR followed by a CRLF, so it ends d and then an empty line.
  // The last line has an empty line end, which keeps both lists the same length and lets lines and
  // ends be joined back into the original text.
  auto lines = splitScriptLines("a\r\nb\rc\nd\r\r\ne", &ends);
  EXPECT_EQ(lines, (std::vector<std::string>{"a", "b", "c", "d", "", "e"}));
  EXPECT_EQ(ends, (std::vector<std::string>{"\r\n", "\r", "\n", "\r", "\r\n", ""}));
}

}  // namespace
}  // namespace tw
