/*
 * Checks the text lines that record registry keys and registry values, by comparing the exact text
 * and reading it back into fields. Both kinds begin with *reg: but have a reader each, and a
 * reader must refuse the other kind as well as file paths and damaged lines.
 */
#include <gtest/gtest.h>

#include "install/uninstall_log_lines.h"

namespace tw {
namespace {

TEST(RegistryLogLinesTest, TheKeyLine) {
  const std::string line = formatRegistryKeyLine({"HKEY_LOCAL_MACHINE", "Software\\MyApp"});
  EXPECT_EQ(line, "*reg: \"HKEY_LOCAL_MACHINE\", \"P\", \"Software\\MyApp\"");
  // Five characters of *reg:, a blank and a quote come first, so the root starts at column 7.
  EXPECT_EQ(line.find("HKEY"), 7u);
  auto back = parseRegistryKeyLine(line);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->root, "HKEY_LOCAL_MACHINE");
  EXPECT_EQ(back->path, "Software\\MyApp");
  auto empty = parseRegistryKeyLine(formatRegistryKeyLine({"HKEY_USERS", ""}));
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->path, "");
}

TEST(RegistryLogLinesTest, TheValueLineStartsWithAnEmptyField) {
  const std::string line = formatRegistryValueLine({"HKEY_CURRENT_USER", "Software\\MyApp", "", "reg_sz", "1"});
  EXPECT_EQ(line, "*reg: \", \"HKEY_CURRENT_USER\", \"K\", \"Software\\MyApp\", \"\", \"reg_sz\", \"1\"");
  // The empty first field adds a comma, a blank and a quote, which moves the root from column 7 to
  // 10.
  EXPECT_EQ(line.find("HKEY"), 10u);
  auto back = parseRegistryValueLine(line);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->root, "HKEY_CURRENT_USER");
  EXPECT_EQ(back->path, "Software\\MyApp");
  EXPECT_EQ(back->name, "");
  EXPECT_EQ(back->type, "reg_sz");
  EXPECT_EQ(back->value, "1");
}

TEST(RegistryLogLinesTest, AValueHoldingQuotesAndTheSeparatorReadsBackWhole) {
  // The value itself contains the quote, comma, blank, quote run that separates fields. A reader
  // that split at each separator would cut it off after p.exe.
  const RegistryValueLine written{"HKEY_CLASSES_ROOT", "x\\shell", "cmd", "reg_expand_sz",
                                  "\"C:\\a b\\p.exe\", \"%1\""};
  auto back = parseRegistryValueLine(formatRegistryValueLine(written));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->value, written.value);
  EXPECT_EQ(back->type, written.type);
}

TEST(RegistryLogLinesTest, EachReaderTakesOnlyItsOwnLines) {
  const std::string key = formatRegistryKeyLine({"HKEY_CURRENT_USER", "S"});
  const std::string value = formatRegistryValueLine({"HKEY_CURRENT_USER", "S", "n", "reg_dword", "5"});
  EXPECT_FALSE(parseRegistryValueLine(key));
  EXPECT_FALSE(parseRegistryKeyLine(value));
  EXPECT_FALSE(parseFileLine(key));
  EXPECT_FALSE(parseFileLine(value));
  // The last three are near misses of a key line: an unknown letter X, a missing closing quote,
  // and an end right after the root.
  for (const char* other : {"", "C:\\app\\file.txt", "*reg: \"HKEY_CURRENT_USER\", \"X\", \"S\"",
                            "*reg: \"HKEY_CURRENT_USER\", \"P\", \"S", "*reg: \"HKEY_CURRENT_USER\""}) {
    EXPECT_FALSE(parseRegistryKeyLine(other)) << other;
    EXPECT_FALSE(parseRegistryValueLine(other)) << other;
  }
}

}  // namespace
}  // namespace tw
