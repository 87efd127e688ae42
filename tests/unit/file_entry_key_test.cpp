/*
 * Checks two small parsers for file entries in a script with tables of inputs: one splits a key
 * into two quoted strings, target and source, and the other reads a value as four positional
 * flags. The splitter refuses malformed keys, while the flag parser gives a result for every row,
 * even an empty value.
 */
#include "script/file_entry_key.h"

#include <gtest/gtest.h>

namespace tw {
namespace {

struct KeyCase {
  const char* key;
  bool valid;
  const char* target;
  const char* source;
};

TEST(FileEntryKeyTest, Split) {
  // Blanks around the strings are accepted but a tab is not. A doubled quote inside a string
  // stands for one quote, so ""q"" gives "q", and a comma inside quotes does not split.
  const KeyCase cases[] = {
      {R"("%componentdir%\bin\app.exe", "C:\Build\app.exe")", true, R"(%componentdir%\bin\app.exe)", R"(C:\Build\app.exe)"},
      {R"("a","b")", true, "a", "b"},
      {R"(  "a"  ,  "b"  )", true, "a", "b"},
      {R"("a ""q"" b","")", true, R"(a "q" b)", ""},
      {R"("","")", true, "", ""},
      {R"("a,b","c")", true, "a,b", "c"},
      {R"("a")", false, "", ""},
      {R"("a",)", false, "", ""},
      {R"("a",b)", false, "", ""},
      {R"(a,"b")", false, "", ""},
      {R"("a" "b")", false, "", ""},
      {R"("a","b","c")", false, "", ""},
      {R"("a","b)", false, "", ""},
      {R"("a"x,"b")", false, "", ""},
      {"\"a\",\t\"b\"", false, "", ""},
      {"", false, "", ""},
      {"desc", false, "", ""},
  };
  for (const auto& c : cases) {
    auto k = splitFileEntryKey(c.key);
    ASSERT_EQ(k.has_value(), c.valid) << c.key;
    // Refused rows have nothing more to compare; their empty target and source are fillers.
    if (!k) continue;
    EXPECT_EQ(k->target, c.target) << c.key;
    EXPECT_EQ(k->source, c.source) << c.key;
  }
}

struct FlagCase {
  const char* value;
  bool logged, backup, selfRegister, folder;
};

TEST(FileEntryKeyTest, Flags) {
  // The first position is on unless it is 0, so an empty value and 2 both give logged. The other
  // three need a 1: the x in 10x0 and the missing characters after a single 1 count as off.
  const FlagCase cases[] = {
      {"1000", true, false, false, false},
      {"0000", false, false, false, false},
      {"0100", false, true, false, false},
      {"0010", false, false, true, false},
      {"1001", true, false, false, true},
      {"1", true, false, false, false},
      {"10x0", true, false, false, false},
      {"", true, false, false, false},
      {"2111", true, true, true, true},
  };
  for (const auto& c : cases) {
    FileEntryFlags f = parseFileEntryFlags(c.value);
    EXPECT_EQ(f.logged, c.logged) << c.value;
    EXPECT_EQ(f.backup, c.backup) << c.value;
    EXPECT_EQ(f.selfRegister, c.selfRegister) << c.value;
    EXPECT_EQ(f.folder, c.folder) << c.value;
  }
}

}  // namespace
}  // namespace tw
