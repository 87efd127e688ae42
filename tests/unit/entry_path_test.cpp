/*
 * Checks that entryRelativePath turns an entry name into a relative path with single backslashes,
 * or gives no value for a name that could point outside its folder.
 */
#include "package/entry_path.h"

#include <gtest/gtest.h>

namespace tw {
namespace {

TEST(EntryPathTest, Table) {
  // Any ".." part is refused, even in a/../b, which would stay inside. A leading separator is
  // refused too, except for the double slash of //README and //LICENSE, which is dropped.
  struct Case {
    const char* name;
    const char* path;  // nullptr: refused
  } cases[] = {
      {"a.exe", "a.exe"},
      {"%componentdir%\\bin\\a.exe", "%componentdir%\\bin\\a.exe"},
      {"sub/dir\\file.txt", "sub\\dir\\file.txt"},
      {"a\\.\\b", "a\\b"},
      {"a\\\\b\\", "a\\b"},
      {"//README", "README"},
      {"//LICENSE", "LICENSE"},
      {"...", "..."},
      {"a..b", "a..b"},
      {"..", nullptr},
      {"..\\evil.dll", nullptr},
      {"a\\..\\..\\evil.dll", nullptr},
      {"a/../b", nullptr},
      {"C:\\Windows\\evil.dll", nullptr},
      {"C:evil.dll", nullptr},
      {"file.txt:stream", nullptr},
      {"\\Windows\\evil.dll", nullptr},
      {"/etc/passwd", nullptr},
      {"\\\\server\\share\\x", nullptr},
      {"//README/../../x", nullptr},
      {"//", nullptr},
      {"", nullptr},
      {".", nullptr},
      {"\\", nullptr},
  };
  for (const Case& c : cases) {
    std::optional<std::string> p = entryRelativePath(c.name);
    if (c.path) {
      EXPECT_EQ(p.value_or("<refused>"), c.path) << c.name;
    } else {
      EXPECT_FALSE(p) << c.name << " gave " << p.value_or("");
    }
  }
}

}  // namespace
}  // namespace tw
