// The same cases run natively (POSIX backend) and under Wine (Win32 backend).
#include "util/file_io.h"

#include <gtest/gtest.h>

#include <ctime>

#include "support/plant_link.h"
#include "support/temp_folder.h"
#include "util/path.h"

namespace tw {
namespace {

using test::readFile;
using test::TempFolder;
using test::writeFile;

TEST(FileIoTest, WriteReadSeekSize) {
  TempFolder dir;
  std::string p = dir / "a.bin";
  File f = File::open(p, OpenMode::Create);
  f.write("hello world");
  EXPECT_EQ(f.position(), 11u);
  f.close();

  File r = File::open(p, OpenMode::Read);
  EXPECT_EQ(r.size(), 11u);
  r.seek(6);
  char buf[16] = {};
  // Asking for 16 bytes with 5 left returns those 5; the next read returns 0, so the end of the
  // file is no error for read.
  EXPECT_EQ(r.read(buf, sizeof buf), 5u);
  EXPECT_EQ(std::string(buf, 5), "world");
  EXPECT_EQ(r.read(buf, sizeof buf), 0u);
  r.seek(0);
  // readExact treats a short read as a failure: 12 bytes are wanted and the file has 11.
  EXPECT_THROW(r.readExact(buf, 12), IoError);
}

TEST(FileIoTest, ReadWholeFile) {
  TempFolder dir;
  // More than one read block, and a length that is no multiple of it.
  std::string big(3 * 65536 + 7, '\0');
  // The pattern repeats every 251 bytes, which does not divide 65536, so each block starts at
  // another point of it. A block read twice or out of order would change the result.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 31 % 251);
  writeFile(dir / "big.bin", big);
  // Compared inside EXPECT_TRUE so that a failure does not print both strings of nearly 200 KB.
  EXPECT_TRUE(readWholeFile(dir / "big.bin") == big);
  writeFile(dir / "empty", "");
  EXPECT_EQ(readWholeFile(dir / "empty"), "");
  try {
    readWholeFile(dir / "missing.txt");
    FAIL() << "no error";
  } catch (const IoError& e) {
    EXPECT_NE(std::string(e.what()).find("missing.txt"), std::string::npos) << e.what();
  }
}

TEST(FileIoTest, UpdateKeepsContentAndAppendsAtEnd) {
  TempFolder dir;
  std::string p = dir / "u.bin";
  writeFile(p, "abc");
  File f = File::open(p, OpenMode::Update);
  f.seekToEnd();
  f.write("def");
  f.close();
  EXPECT_EQ(readFile(p), "abcdef");
  // Update also creates a file that is missing, and then starts with an empty one.
  File n = File::open(dir / "new.bin", OpenMode::Update);
  EXPECT_EQ(n.size(), 0u);
}

TEST(FileIoTest, TruncateCutsAndMovesToTheNewEnd) {
  TempFolder dir;
  std::string p = dir / "t.bin";
  File f = File::open(p, OpenMode::Create);
  f.write("0123456789");
  // The position was 10 before the cut. Had it stayed there, the X would land past the new end and
  // leave a gap between it and the four kept bytes.
  f.truncate(4);
  EXPECT_EQ(f.size(), 4u);
  EXPECT_EQ(f.position(), 4u);
  f.write("X");
  f.close();
  EXPECT_EQ(readFile(p), "0123X");
}

TEST(FileIoTest, OpenFailures) {
  TempFolder dir;
  File f;
  // tryOpen reports failure by its result and leaves the File closed, while File::open throws an
  // error that carries the path.
  EXPECT_FALSE(f.tryOpen(dir / "missing", OpenMode::Read));
  EXPECT_FALSE(f.isOpen());
  EXPECT_FALSE(f.tryOpen(dir.path(), OpenMode::Read));  // a folder is not a file
  try {
    File::open(dir / "missing", OpenMode::Read);
    FAIL() << "no error";
  } catch (const IoError& e) {
    EXPECT_EQ(e.path(), dir / "missing");
    EXPECT_NE(std::string(e.what()).find("missing"), std::string::npos);
  }
  // Create makes the file but not the folders that lead to it.
  EXPECT_FALSE(f.tryOpen(dir / "no\\such\\folder\\x", OpenMode::Create));
}

// Windows-form paths ignore the case of ASCII letters on both backends: a packed "data.iyz" is
// what an index's "Data.iyz" names.
TEST(FileIoTest, NamesIgnoreTheCaseOfAsciiLetters) {
  TempFolder dir;
  createFolder(dir / "Disk1");
  writeFile(dir / "Disk1\\data.iyz", "bytes");
  EXPECT_TRUE(fileExists(dir / "DISK1\\Data.IYZ"));
  EXPECT_TRUE(folderExists(dir / "disk1\\"));
  EXPECT_TRUE(pathExists(dir / "disk1"));
  EXPECT_EQ(readFile(dir / "disk1\\DATA.iyz"), "bytes");
  // Since Update creates what it does not find, a lookup that missed the existing name would
  // quietly make a second file. The listing of exactly one entry below rules that out.
  File u = File::open(dir / "DISK1\\DATA.IYZ", OpenMode::Update);
  u.seekToEnd();
  u.write("!");
  u.close();
  EXPECT_EQ(readFile(dir / "Disk1\\data.iyz"), "bytes!");
  EXPECT_EQ(listFolder(dir / "DISK1").size(), 1u);
  // Only case is ignored: a name that is merely the start of an existing one does not match.
  EXPECT_FALSE(fileExists(dir / "Disk1\\data.iy"));
  EXPECT_FALSE(fileExists(dir / "Disk2\\data.iyz"));
}

TEST(FileIoTest, ExistsDistinguishesFilesAndFolders) {
  TempFolder dir;
  writeFile(dir / "f", "x");
  createFolder(dir / "d");
  EXPECT_TRUE(fileExists(dir / "f"));
  EXPECT_FALSE(folderExists(dir / "f"));
  EXPECT_TRUE(folderExists(dir / "d"));
  EXPECT_TRUE(folderExists(dir / "d\\"));
  EXPECT_FALSE(fileExists(dir / "d"));
  EXPECT_TRUE(pathExists(dir / "f"));
  EXPECT_TRUE(pathExists(dir / "d"));
  EXPECT_FALSE(pathExists(dir / "none"));
  EXPECT_TRUE(deleteFile(dir / "f"));
  // The result tells whether a file was deleted, so a second call on the same name returns false.
  EXPECT_FALSE(deleteFile(dir / "f"));
  EXPECT_FALSE(fileExists(dir / "f"));
}

TEST(FileIoTest, FolderChainAndTreeRemoval) {
  TempFolder dir;
  std::string deep = dir / "a\\b\\c\\";
  EXPECT_TRUE(createFolderChain(deep));
  EXPECT_TRUE(createFolderChain(deep));  // already there counts as success
  writeFile(deep + "x.txt", "x");
  writeFile(dir / "a\\y.txt", "y");
  auto entries = listFolder(dir / "a");
  // The listing covers one level: the folder b and the file y.txt, but not x.txt further down.
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_TRUE(removeFolderTree(dir / "a"));
  EXPECT_FALSE(pathExists(dir / "a"));
  writeFile(dir / "blocker", "");
  // A file stands where the chain needs a folder, so the chain cannot be completed.
  EXPECT_FALSE(createFolderChain(dir / "blocker\\sub"));
}

TEST(FileIoTest, RenameReplacing) {
  TempFolder dir;
  writeFile(dir / "new", "new");
  writeFile(dir / "old", "old");
  EXPECT_TRUE(renameReplacing(dir / "new", dir / "old"));
  EXPECT_EQ(readFile(dir / "old"), "new");
  EXPECT_FALSE(fileExists(dir / "new"));
}

TEST(FileIoTest, UniqueFoldersAreNewEachTime) {
  TempFolder dir;
  std::string a = createUniqueFolder(dir.path(), "_x.~");
  std::string b = createUniqueFolder(dir.path(), "_x.~");
  EXPECT_NE(a, b);
  EXPECT_TRUE(folderExists(a));
  EXPECT_TRUE(isPathSeparator(a.back()));
  // The returned path ends in a separator, which is cut off first so that the new folder's own
  // name is the last part.
  EXPECT_EQ(folderOf(a.substr(0, a.size() - 1)), dir.path());
  EXPECT_EQ(fileNameOf(a.substr(0, a.size() - 1)).substr(0, 4), "_x.~");
}

// Packs a date and time into DOS form: years count from 1980 in the top seven bits and seconds are
// halved. For 2004-01-15 10:30:58 the year field is 24 and the seconds field 29. An odd second
// would be rounded down.
uint32_t dos(int year, int month, int day, int hour, int minute, int second) {
  return (static_cast<uint32_t>(year - 1980) << 25) | (static_cast<uint32_t>(month) << 21) |
         (static_cast<uint32_t>(day) << 16) | (static_cast<uint32_t>(hour) << 11) |
         (static_cast<uint32_t>(minute) << 5) | static_cast<uint32_t>(second / 2);
}

TEST(FileIoTest, LastWriteTimeFromDosRoundTripsAsLocalTime) {
  TempFolder dir;
  std::string p = dir / "t";
  writeFile(p, "t");
  // The seconds are even so that they survive the halving. January and July fall on different
  // sides of the clock change in zones with daylight saving time, so the offset used must fit the
  // stamp's date.
  const uint32_t stamps[] = {dos(2004, 1, 15, 10, 30, 58), dos(1999, 12, 31, 23, 59, 58), dos(2024, 7, 1, 0, 0, 0)};
  for (uint32_t s : stamps) {
    ASSERT_TRUE(setLastWriteTimeFromDos(p, s));
    EXPECT_EQ(lastWriteTimeAsDos(p), s);
  }
  EXPECT_FALSE(setLastWriteTimeFromDos(dir / "missing", stamps[0]));
}

TEST(FileIoTest, DestinationFolderIsCreatedWithEveryMissingParent) {
  TempFolder dir;
  const std::string deep = dir / "a\\b\\c\\";
  EXPECT_FALSE(destinationFolderExists(deep));
  EXPECT_TRUE(createDestinationFolder(deep));
  EXPECT_TRUE(destinationFolderExists(deep));
  EXPECT_TRUE(destinationFolderExists(dir / "a\\b"));
  // Already there: still a success, nothing else changes.
  EXPECT_TRUE(createDestinationFolder(dir / "a"));
  // A file in the chain's way: the folder cannot exist afterwards.
  writeFile(dir / "f", "x");
  EXPECT_FALSE(createDestinationFolder(dir / "f\\g"));
  EXPECT_FALSE(destinationFolderExists(dir / "f"));
  // An empty path names no folder, and creating it is a failure, not a success with nothing to do.
  EXPECT_FALSE(createDestinationFolder(""));
}

TEST(FileIoTest, NearestExistingFolderIsThePathOrItsClosestExistingParent) {
  TempFolder dir;
  ASSERT_TRUE(createDestinationFolder(dir / "a\\b"));
  writeFile(dir / "a\\f", "x");
  struct Case {
    std::string path, expected;
  };
  const Case cases[] = {
      {dir / "a\\b", dir / "a\\b"},
      {dir / "a\\b\\", dir / "a\\b\\"},
      {dir / "a\\b\\App", dir / "a\\b\\"},
      {dir / "a\\missing\\deeper\\App\\", dir / "a\\"},
      // A file is no folder: its folder is the answer.
      {dir / "a\\f", dir / "a\\"},
      {dir / "a\\f\\g", dir / "a\\"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(nearestExistingFolder(c.path), c.expected) << c.path;
}

// Names another user may have taken first with a link: nothing is written or deleted through
// one, and the file it leads to keeps its bytes. Natively the link itself goes where a mode
// replaces; under Wine, which follows a link to a file whatever the flags say, the name is left.
class LinkedNameTest : public ::testing::Test {
 protected:
  // The members are built before this runs, so takenLink is planted while theirs.txt does not
  // exist yet; writing the file gives the link its target. The assertions stop a case whose links
  // could not be made, as it would pass without testing anything.
  void SetUp() override {
    writeFile(theirs, "their bytes");
    ASSERT_TRUE(takenLink.ok());
    ASSERT_TRUE(nowhereLink.ok());
  }
  void expectTheirsUntouched() {
    EXPECT_EQ(readFile(theirs), "their bytes");
    // absent.txt is what the second link leads to, so its appearance would mean that something was
    // created through that link.
    EXPECT_FALSE(pathExists(temp / "absent.txt"));
  }
  TempFolder temp;
  const std::string theirs = temp / "theirs.txt";
  const std::string taken = temp / "taken";
  const std::string nowhere = temp / "nowhere";
  // Removed before the folder; where a case removed one already, removing it again is harmless.
  tw::test::PlantedLink takenLink{theirs, taken};
  tw::test::PlantedLink nowhereLink{temp / "absent.txt", nowhere};
};

TEST_F(LinkedNameTest, CreateNewFindsTheNameTaken) {
  for (const std::string& name : {taken, nowhere}) {
    File f;
    // A link that leads nowhere counts as a taken name too. createNew says why it made nothing,
    // where tryOpen in the same mode only returns false.
    EXPECT_EQ(f.createNew(name), File::Made::NameTaken) << name;
    EXPECT_FALSE(f.isOpen());
    EXPECT_FALSE(f.tryOpen(name, OpenMode::CreateNew)) << name;
  }
  expectTheirsUntouched();
  File fresh;
  EXPECT_EQ(fresh.createNew(temp / "fresh.txt"), File::Made::Created);
  fresh.write("mine");
  fresh.close();
  EXPECT_EQ(readFile(temp / "fresh.txt"), "mine");
}

TEST_F(LinkedNameTest, ReplaceAndRemovalNeverReachWhatALinkLeadsTo) {
  for (const std::string& name : {taken, nowhere}) {
    File f;
    // Either outcome is accepted, as the backends differ. If the open succeeds, though, the name
    // must hold the new bytes while the link's target stays as it was.
    if (f.tryOpen(name, OpenMode::Replace)) {
      f.write("mine");
      f.close();
      EXPECT_EQ(readFile(name), "mine");
    }
    expectTheirsUntouched();
    // Wine shows no link leading nowhere at all: that one is Missing there.
    EXPECT_NE(removeNotFollowing(name).outcome, RemovalOutcome::Failed) << name;
    expectTheirsUntouched();
  }
}

TEST_F(LinkedNameTest, OwnFilesAreNotOpenedThroughALink) {
  File f;
  // The two modes for a program's own files refuse a link even though its target exists and is
  // readable. The plain file below opens in ReadOwn, so it is the link that makes the difference.
  EXPECT_FALSE(f.tryOpen(taken, OpenMode::ReadOwn));
  EXPECT_FALSE(f.tryOpen(taken, OpenMode::UpdateOwn));
  expectTheirsUntouched();
  const std::string own = temp / "own.txt";
  writeFile(own, "own");
  ASSERT_TRUE(f.tryOpen(own, OpenMode::ReadOwn));
  char bytes[3];
  f.readExact(bytes, 3);
  EXPECT_EQ(std::string(bytes, 3), "own");
}

TEST(FileIoTest, RemovalWithoutLinks) {
  TempFolder temp;
  const std::string file = temp / "read-only.txt";
  writeFile(file, "x");
#ifdef _WIN32
  // Windows refuses a plain delete of a file with this attribute. POSIX needs no counterpart,
  // since there removal depends on the rights to the folder.
  SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_READONLY);
#endif
  EXPECT_EQ(removeNotFollowing(file, false, true).outcome, RemovalOutcome::Removed);
  EXPECT_FALSE(pathExists(file));
  EXPECT_EQ(removeNotFollowing(file).outcome, RemovalOutcome::Missing);
  const std::string folder = temp / "folder";
  ASSERT_TRUE(createFolder(folder));
  // A folder is removed only when the second argument allows it; without that it is reported as
  // the wrong kind.
  EXPECT_EQ(removeNotFollowing(folder).outcome, RemovalOutcome::WrongKind);
  writeFile(folder + "\\inside.txt", "y");
  // Allowing folders does not mean removing their contents: a folder that still holds a file gives
  // Failed, and the same folder goes once it is empty.
  EXPECT_EQ(removeNotFollowing(folder, true).outcome, RemovalOutcome::Failed);
  EXPECT_EQ(removeNotFollowing(folder + "\\inside.txt").outcome, RemovalOutcome::Removed);
  EXPECT_EQ(removeNotFollowing(folder, true, true).outcome, RemovalOutcome::Removed);
  EXPECT_FALSE(pathExists(folder));
  // A name that is the program's own already is replaced by a new file.
  writeFile(file, "old");
  File f = File::open(file, OpenMode::Replace);
  f.write("new");
  f.close();
  EXPECT_EQ(readFile(file), "new");
}

}  // namespace
}  // namespace tw
