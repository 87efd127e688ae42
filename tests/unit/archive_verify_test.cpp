/*
 * Checks that verifying an entry accepts sound data and otherwise says which chunk or volume is at
 * fault. One test feeds hand-built chunk bytes through a single file, the other lets the archive
 * writer spread an entry over disk folders and then removes one.
 */
#include "package/archive_verify.h"

#include <gtest/gtest.h>

#include "package/archive_writer.h"
#include "support/format_bytes.h"
#include "support/temp_folder.h"

namespace tw {
namespace {

using test::chunkBytes;
using test::TempFolder;

TEST(ArchiveVerifyTest, Table) {
  TempFolder dir;
  std::string a(5000, 'a'), b(70000, 'b');
  struct Case {
    const char* what;
    std::string bytes;
    // The size the index line claims, which may differ from what the chunks yield: 6000 against
    // 5000 must be reported.
    int32_t size;
    const char* problem;  // nullptr: ok
  } cases[] = {
      {"two good chunks", chunkBytes({a}) + chunkBytes({b}), 75000, nullptr},
      {"no chunks, no bytes", "", 0, nullptr},
      {"a wrong Adler-32 in a header", chunkBytes({a}) + chunkBytes({b, {}, {}, 1}), 75000,
       "chunk 2: the Adler-32 in its header does not match its data"},
      {"a stream that yields fewer bytes than its header says", chunkBytes({a, 5001}), 5001,
       "chunk 1: its stream yields 5000 bytes, its header says 5001"},
      {"chunks that hold less than the index says", chunkBytes({a}), 6000,
       "its chunks hold 5000 bytes, its index line says 6000"},
      {"a damaged stream", chunkBytes({a, {}, {}, {}, std::string(40, 'x')}), 5000, "chunk 1: the stream is damaged"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::writeFile(dir / "Data.iyz", c.bytes);
    IndexEntry e{"e", "Data.iyz", 0, static_cast<int32_t>(c.bytes.size()), c.size, 0};
    EntryCheck check = verifyArchiveEntry(dir.path(), e);
    EXPECT_EQ(check.ok, c.problem == nullptr) << check.problem;
    if (c.problem) {
      EXPECT_NE(check.problem.find(c.problem), std::string::npos) << check.problem;
    }
  }
}

TEST(ArchiveVerifyTest, FollowsVolumesAndNamesTheMissingOne) {
  TempFolder dir;
  std::string data;
  // The product reaches 2375692081 at the last byte, beyond a 32-bit int, hence the 64-bit cast.
  for (int i = 0; i < 300000; ++i) data += static_cast<char>((static_cast<int64_t>(i) * 7919) % 251);
  ArchiveWriterOptions o;
  o.volumeSize = 40000;
  o.diskFolders = true;
  // Level 0 stores without compressing, so 300000 bytes cannot fit in fewer than 8 volumes of
  // 40000.
  o.compressionLevel = 0;
  createFolderChain(dir / "Disk1");
  ArchiveWriter w(dir / "Disk1\\Data.idx", dir.path(), o);
  w.addBytes("big", data, 0);
  w.finish();
  IndexEntry e = w.entries()[0];
  EXPECT_TRUE(verifyArchiveEntry(dir / "Disk1", e).ok);
  ASSERT_TRUE(removeFolderTree(dir / "Disk3"));
  EntryCheck check = verifyArchiveEntry(dir / "Disk1", e);
  EXPECT_FALSE(check.ok);
  // Data.i02 lay in the removed Disk3; the message names it beside Data.i01, in Disk2, the folder
  // of the last volume found.
  EXPECT_NE(check.problem.find("Disk2\\Data.i02, which is missing"), std::string::npos) << check.problem;
}

}  // namespace
}  // namespace tw
