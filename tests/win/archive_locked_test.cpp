// Extraction meeting files that another program holds open without sharing: each is an error
// naming the file, raised after the clean-up, with nothing lost.
#include <windows.h>

#include <gtest/gtest.h>

#include "package/archive_extract.h"
#include "package/archive_writer.h"
#include "support/temp_folder.h"

namespace tw {
namespace {

class Held {
 public:
  explicit Held(const std::string& path)
      : h_(CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, 0, nullptr)) {}
  ~Held() {
    if (h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
  }
  bool ok() const { return h_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE h_;
};

class LockedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ArchiveWriter w(dir / "Data.idx", dir.path());
    w.addBytes("a.txt", "alpha", 0);
    w.finish();
  }
  ExtractResult extract(bool resume = false) {
    int32_t done = 0;
    return x.ExtractArchiveEntry(dir / "Data.idx", dir.path(), "a.txt", scratch, target, resume, done, {});
  }
  void expectRaisedNaming(const std::string& path, bool resume = false) {
    try {
      extract(resume);
      ADD_FAILURE() << "no error";
    } catch (const IoError& e) {
      EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
    }
    EXPECT_FALSE(x.busy());
  }
  test::TempFolder dir;
  std::string scratch = dir / "scratch.tmp";
  std::string target = dir / "out.txt";
  ArchiveExtractor x;
};

TEST_F(LockedTest, HeldVolume) {
  Held held(dir / "Data.iyz");
  ASSERT_TRUE(held.ok());
  expectRaisedNaming(dir / "Data.iyz");
  EXPECT_FALSE(fileExists(scratch));
  EXPECT_FALSE(fileExists(target));
}

TEST_F(LockedTest, HeldScratchFile) {
  // Only an entry that needs the scratch copy meets it; this one lies whole in its volume.
  Held held(scratch);
  ASSERT_TRUE(held.ok());
  EXPECT_EQ(extract(), ExtractResult::Extracted);
  deleteFile(target);
  x.setDirectReads(false);
  expectRaisedNaming(scratch);
  EXPECT_FALSE(fileExists(target));
}

TEST_F(LockedTest, HeldTargetOnResume) {
  // Without resume an existing target is code 2; a resumed call creates it over whatever is
  // there, and a target held open then is an error naming it.
  std::string data;
  for (int i = 0; i < 200000; ++i) data += static_cast<char>((static_cast<int64_t>(i) * 2654435761u) >> 13);
  ArchiveWriterOptions o;
  o.volumeSize = 50000;
  o.compressionLevel = 0;
  {
    ArchiveWriter w(dir / "Big.idx", dir.path(), o);
    w.addBytes("big", data, 0);
    w.finish();
  }
  ASSERT_TRUE(renameReplacing(dir / "Data.i01", dir / "parked"));
  int32_t done = 0;
  ASSERT_EQ(x.ExtractArchiveEntry(dir / "Big.idx", dir.path(), "big", scratch, target, false, done, {}),
            ExtractResult::VolumeNeeded);
  ASSERT_TRUE(renameReplacing(dir / "parked", x.PendingVolumePath()));
  {
    Held held(target);
    ASSERT_TRUE(held.ok());
    try {
      x.ExtractArchiveEntry(dir / "Big.idx", dir.path(), "big", scratch, target, true, done, {});
      ADD_FAILURE() << "no error";
    } catch (const IoError& e) {
      EXPECT_NE(std::string(e.what()).find(target), std::string::npos) << e.what();
    }
    EXPECT_FALSE(x.busy());
  }
  EXPECT_FALSE(fileExists(scratch));
  test::writeFile(target, "old");
  EXPECT_EQ(x.ExtractArchiveEntry(dir / "Big.idx", dir.path(), "big", scratch, target, false, done, {}),
            ExtractResult::TargetExists);
  EXPECT_EQ(test::readFile(target), "old");
}

TEST_F(LockedTest, HeldIndexIsCode9) {
  Held held(dir / "Data.idx");
  ASSERT_TRUE(held.ok());
  EXPECT_EQ(extract(), ExtractResult::IndexUnreadable);
  EXPECT_FALSE(x.busy());
}

}  // namespace
}  // namespace tw
