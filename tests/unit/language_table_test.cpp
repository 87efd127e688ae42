#include "script/language_table.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "script/language_lines.h"
#include "support/temp_folder.h"
#include "util/text.h"

namespace tw {
namespace {

// Gives L1 to L<count>, each followed by end, so a line's text tells its own number.
std::string numberedLines(int count, const char* end) {
  std::string s;
  for (int i = 1; i <= count; ++i) s += "L" + std::to_string(i) + end;
  return s;
}

// Only the lines listed in expected are compared. fileLines is the number of lines taken from the
// file, which stops at 999.
struct LoadCase {
  const char* name;
  std::string bytes;
  std::vector<std::pair<int, std::string>> expected;
  int fileLines;
};

std::vector<LoadCase> loadCases() {
  // Expected for line numbers past the end of the file, which differs from a line that is present
  // but empty.
  const std::string u = kUndefinedLanguageText;
  return {
      {"140 lines ending with CR LF", numberedLines(140, "\r\n"), {{1, "L1"}, {140, "L140"}, {141, u}, {999, u}}, 140},
      {"last line without line end", "a\r\nlast", {{2, "last"}, {3, u}}, 2},
      {"a long line is stored whole", std::string(600, 'x') + "\r\ny", {{1, std::string(600, 'x')}, {2, "y"}}, 2},
      {"lines from 1000 on are ignored", numberedLines(1005, "\r\n"), {{999, "L999"}}, 999},
      {"exactly 999 lines without a last line end", numberedLines(998, "\r\n") + "L999", {{999, "L999"}}, 999},
      {"%crlf% twice", "a%crlf%%crlf%b", {{1, "a\r\n\r\nb"}}, 1},
      {"%CRLF% stays", "%CRLF%", {{1, "%CRLF%"}}, 1},
      {"only %crlf%", "%crlf%\r\n", {{1, "\r\n"}, {2, u}}, 1},
      {"inserted text is not searched again", "%crlf%crlf%", {{1, "\r\ncrlf%"}}, 1},
      {"a lone LF is text", "a\nb\r\nc", {{1, "a\nb"}, {2, "c"}}, 2},
      {"a lone CR ends the line", "a\rb", {{1, "a"}, {2, "b"}}, 2},
      {"CR CR LF is an empty line between", "a\r\r\nb", {{1, "a"}, {2, ""}, {3, "b"}}, 3},
      {"LF CR: the LF belongs to the line", "a\n\rb", {{1, "a\n"}, {2, "b"}}, 2},
      {"Ctrl-Z in a line ends the file", "a\r\nb\x1a c\r\nd", {{1, "a"}, {2, "b"}, {3, u}}, 2},
      {"Ctrl-Z at a line start", "a\r\n\x1a\r\nb", {{1, "a"}, {2, u}}, 1},
      {"Ctrl-Z right after CR", "a\r\x1a\nb", {{1, "a"}, {2, u}}, 1},
      {"empty file", "", {{1, u}, {999, u}}, 0},
      {"one line end only", "\r\n", {{1, ""}, {2, u}}, 1},
      {"no byte-order mark is recognised", "\xEF\xBB\xBFOK\r\n", {{1, "\xEF\xBB\xBFOK"}}, 1},
      {"NUL bytes are text", std::string("a\0b", 3), {{1, std::string("a\0b", 3)}}, 1},
  };
}

TEST(LanguageTableTest, ReadsLinesByTheFileRules) {
  for (const LoadCase& c : loadCases()) {
    // Whole, byte by byte, and split at every third byte: the pieces must not matter.
    for (size_t piece : {c.bytes.size() + 1, size_t{1}, size_t{3}}) {
      // A fresh table for each piece size, so no text from an earlier run can hide a lost line.
      LanguageTable table;
      LanguageTextReader reader(table);
      // feed returns false when it needs no more input, and the rest is then skipped. With
      // one-byte pieces CR and LF arrive in separate calls and must still count as one line end,
      // and %crlf% must be recognised across pieces.
      for (size_t i = 0; i < c.bytes.size(); i += piece)
        if (!reader.feed(std::string_view(c.bytes).substr(i, piece))) break;
      // Completes a last line without a line end, such as "last" in the second row. After a
      // closing CR LF it adds no empty line, so a file with just one line end counts as one line.
      reader.finish();
      for (const auto& [line, text] : c.expected) EXPECT_EQ(table.text(line), text) << c.name << " line " << line << " piece " << piece;
      EXPECT_EQ(table.fileLineCount(), c.fileLines) << c.name;
    }
  }
}

TEST(LanguageTableTest, LoadResults) {
  test::TempFolder dir;
  LanguageTable table;
  table.setText(1, "kept");
  EXPECT_EQ(LoadLanguageTable(dir / "setup.lng", table), kLanguageFileMissing);
  EXPECT_EQ(table.text(1), "kept");  // not touched
  // A folder under the file's name counts as missing, not as a read error.
  ASSERT_TRUE(createFolder(dir / "folder.lng"));
  EXPECT_EQ(LoadLanguageTable(dir / "folder.lng", table), kLanguageFileMissing);

  test::writeFile(dir / "setup.lng", "OK\r\nInfo\r\n");
  EXPECT_EQ(LoadLanguageTable(dir / "setup.lng", table), kLanguageLoaded);
  EXPECT_EQ(table.text(2), "Info");
  EXPECT_EQ(table.text(3), kUndefinedLanguageText);
  // Numbers outside 1 to 999 are valid questions and give the undefined text.
  EXPECT_EQ(table.text(0), kUndefinedLanguageText);
  EXPECT_EQ(table.text(1000), kUndefinedLanguageText);

  // A big file is read in several blocks; a line across a block border stays one line.
  std::string big = std::string(70000, 'a') + "\r\n" + std::string(70000, 'b');
  test::writeFile(dir / "big.lng", big);
  EXPECT_EQ(LoadLanguageTable(dir / "big.lng", table), kLanguageLoaded);
  EXPECT_EQ(table.text(1), std::string(70000, 'a'));
  EXPECT_EQ(table.text(2), std::string(70000, 'b'));
}

#ifndef _WIN32
TEST(LanguageTableTest, AReadErrorGives1026) {
  // Opens like a file, fails on the first read.
  LanguageTable table;
  // Opening this file succeeds, but a read at offset 0 fails because a process has no memory
  // mapped at address zero.
  if (!fileExists("/proc/self/mem")) GTEST_SKIP() << "no /proc/self/mem";
  EXPECT_EQ(LoadLanguageTable("/proc/self/mem", table), kLanguageReadFailed);
}
#endif

TEST(LanguageTableTest, MessageReplacesErrInACopy) {
  LanguageTable table;
  table.setText(20, "Data corruption error. Error Code %err%. (%err%)");
  EXPECT_EQ(table.message(20, "108"), "Data corruption error. Error Code 108. (108)");
  EXPECT_EQ(table.text(20), "Data corruption error. Error Code %err%. (%err%)");
  // The inserted code is not searched again, so a code that itself contains %err% stays as it is
  // and cannot cause an endless replacement.
  EXPECT_EQ(table.message(20, "%err%"), "Data corruption error. Error Code %err%. (%err%)");
}

TEST(LanguageTableTest, UsedLinesAreSortedAndMatchTheEnglishFile) {
  for (size_t i = 1; i < kLanguageLinesUsedCount; ++i)
    EXPECT_LT(kLanguageLinesUsed[i - 1].line, kLanguageLinesUsed[i].line);
  LanguageTable table;
  ASSERT_EQ(LoadLanguageTable(TW_SOURCE_DIR "/data/languages/English.lng", table), kLanguageLoaded);
  EXPECT_EQ(table.fileLineCount(), kLanguageLineCount);
  for (size_t i = 0; i < kLanguageLinesUsedCount; ++i) {
    const LanguageLineUse& u = kLanguageLinesUsed[i];
    EXPECT_EQ(table.text(u.line), replaceAll(kLanguageLineTexts[i].english, "%crlf%", "\r\n")) << "line " << u.line;
    // FillLanguage writes only lines 1-15 and 48-112, each into one named form.
    EXPECT_EQ(u.filledAtStart, (u.line <= 15) || (u.line >= 48 && u.line <= 112)) << u.line;
    if (u.filledAtStart) {
      EXPECT_STRNE(u.form, "") << u.line;
    }
  }
  EXPECT_EQ(kLanguageLineTexts[findLanguageLineUse(19) - kLanguageLinesUsed].english,
            std::string("Disk full. Setup aborts."));
  EXPECT_EQ(findLanguageLineUse(59)->control, std::string("Label5"));
  EXPECT_EQ(findLanguageLineUse(113), nullptr);
}

}  // namespace
}  // namespace tw
