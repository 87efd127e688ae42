/*
 * Checks path helpers that work on text alone: splitting a path into folder and name, stepping up
 * to the parent folder, and joining two parts with a separator.
 */
#include "util/path.h"

#include <gtest/gtest.h>

namespace tw {
namespace {

struct PathCase {
  const char* path;
  const char* folder;
  const char* name;
};

TEST(PathTest, FolderAndNameSplitAtLastSeparatorOrColon) {
  const PathCase cases[] = {
      {"C:\\Setup\\setup.exe", "C:\\Setup\\", "setup.exe"},
      {"C:setup.exe", "C:", "setup.exe"},
      {"/tmp/a/b.txt", "/tmp/a/", "b.txt"},
      {"C:\\mixed/path\\x", "C:\\mixed/path\\", "x"},
      {"plain", "", "plain"},
      {"C:\\folder\\", "C:\\folder\\", ""},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(folderOf(c.path), c.folder) << c.path;
    EXPECT_EQ(fileNameOf(c.path), c.name) << c.path;
  }
}

TEST(PathTest, ParentOfFolder) {
  EXPECT_EQ(parentFolder("C:\\a\\Disk1\\"), "C:\\a\\");
  EXPECT_EQ(parentFolder("C:\\a\\Disk1"), "C:\\a\\");
  EXPECT_EQ(parentFolder("/x/y/"), "/x/");
  EXPECT_EQ(parentFolder("C:\\"), "C:");
}

TEST(PathTest, Join) {
  EXPECT_EQ(joinPath("C:\\a", "b"), "C:\\a\\b");
  EXPECT_EQ(joinPath("C:\\a\\", "b"), "C:\\a\\b");
  EXPECT_EQ(joinPath("/a/", "b"), "/a/b");
  // An empty folder gains no separator, so the name stays relative instead of turning into a path
  // from the root.
  EXPECT_EQ(joinPath("", "b"), "b");
  EXPECT_EQ(withTrailingSeparator("C:\\a"), "C:\\a\\");
  EXPECT_EQ(withTrailingSeparator(""), "");
}

}  // namespace
}  // namespace tw
