/*
 * Checks the reading of index lines, whose star-separated fields give an entry's name, archive,
 * offset, two sizes and time, and the naming of the volumes and numbered disk folders that hold
 * the data. Tables of literal cases drive the string functions, while reading an index file and
 * searching later disks run on real files in a temporary folder.
 */
#include "package/archive_index.h"

#include <gtest/gtest.h>

#include "package/archive_volume.h"
#include "support/temp_folder.h"

namespace tw {
namespace {

// The name is the whole text before the first star, compared without regard to ASCII case. So
// "setup" fails as a mere prefix of "setup.mtw", a line without a star matches nothing, and an
// empty name matches a line that starts with a star.
TEST(IndexLineTest, NameMatch) {
  struct Case {
    const char* line;
    const char* name;
    bool matches;
  } cases[] = {
      {"setup.mtw*Setup.iyz*0*1*1*0", "Setup.MTW", true},
      {"setup.mtw*Setup.iyz*0*1*1*0", "setup", false},
      {"setup.mtw*Setup.iyz*0*1*1*0", "setup.mtw*", false},
      {"setup.mtw", "setup.mtw", false},
      {"%componentdir%\\BIN\\a.exe*x", "%COMPONENTDIR%\\bin\\A.EXE", true},
      {"//README*Setup.iyz*0*1*1*0", "//readme", true},
      {"\xC4pfel*x", "\xE4pfel", false},  // only ASCII letters have a case
      {"*Setup.iyz", "", true},
  };
  for (const Case& c : cases) EXPECT_EQ(indexLineMatches(c.line, c.name), c.matches) << c.line << " / " << c.name;
}

// Numbers may be decimal, signed, or hexadecimal after $ or 0x: $10 gives 16 and 0x20 gives 32.
// The time is lenient, unlike the three numbers before it: missing, empty or unreadable, it
// becomes 0, and "4*5" counts as unreadable.
TEST(IndexLineTest, Parse) {
  struct Case {
    const char* line;
    IndexEntry expected;
  } cases[] = {
      {"a.txt*Data.iyz*0*5012*12288*807731200", {"a.txt", "Data.iyz", 0, 5012, 12288, 807731200}},
      {"b*Data.i01*$10*0x20*+3*-1", {"b", "Data.i01", 16, 32, 3, -1}},
      {"c*Data.iyz*1*2*3*not a time", {"c", "Data.iyz", 1, 2, 3, 0}},
      {"d*Data.iyz*1*2*3", {"d", "Data.iyz", 1, 2, 3, 0}},
      {"e*Data.iyz*1*2*3*", {"e", "Data.iyz", 1, 2, 3, 0}},
      {"f*Data.iyz*1*2*3*4*5", {"f", "Data.iyz", 1, 2, 3, 0}},
      {"g**0*0*0*0", {"g", "", 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    IndexEntry e = parseIndexLine(c.line);
    EXPECT_EQ(e.name, c.expected.name);
    EXPECT_EQ(e.archive, c.expected.archive);
    EXPECT_EQ(e.offset, c.expected.offset);
    EXPECT_EQ(e.storedSize, c.expected.storedSize);
    EXPECT_EQ(e.size, c.expected.size);
    EXPECT_EQ(e.time, c.expected.time);
  }
}

// Offset and sizes must be present, whole and within range; 3000000000 fails because it exceeds
// the 32-bit limit of 2147483647. The error must carry both the entry's name and the index path
// passed as second argument.
TEST(IndexLineTest, MalformedNumbersAreRaised) {
  for (const char* line : {"a*Data.iyz*x*1*1*0", "a*Data.iyz*1* 1*1*0", "a*Data.iyz*1*1*1.5*0", "a*Data.iyz*1*1",
                           "a*Data.iyz", "a", "a*Data.iyz*1*2*3000000000*0", "a*Data.iyz**1*1*0"}) {
    SCOPED_TRACE(line);
    try {
      parseIndexLine(line, "C:\\src\\Data.idx");
      ADD_FAILURE() << "no error";
    } catch (const IndexFormatError& e) {
      EXPECT_EQ(e.entryName(), "a");
      EXPECT_NE(std::string(e.what()).find("C:\\src\\Data.idx"), std::string::npos) << e.what();
    }
  }
}

TEST(IndexLineTest, LinesOfAFile) {
  test::TempFolder dir;
  // Mixes CRLF, a blank line, a bare LF and a last line without an ending; the blank line must
  // yield no entry.
  test::writeFile(dir / "x.idx", "a*v*1*2*3*4\r\n\r\nb*v*5*6*7*8\nc*v*9*10*11*12");
  std::vector<IndexEntry> all = readIndex(dir / "x.idx");
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0].name, "a");
  EXPECT_EQ(all[1].time, 8);
  EXPECT_EQ(all[2].time, 12);
  File f = File::open(dir / "x.idx", OpenMode::Read);
  EXPECT_EQ(findIndexLine(f, "C").value_or(""), "c*v*9*10*11*12");
}

// The rows fit one rule: the last two characters give way to a two-digit number, 01 if they were
// no number. That keeps the case of the "I" in DATA.I01 and turns the one-letter name "x" into
// "01".
TEST(VolumeTest, Names) {
  struct Case {
    const char* name;
    const char* next;
  } cases[] = {{"Data.iyz", "Data.i01"}, {"Data.i01", "Data.i02"}, {"DATA.IYZ", "DATA.I01"},
               {"Data.i09", "Data.i10"}, {"Data.i98", "Data.i99"}, {"setup.ab", "setup.01"},
               {"x", "01"}};
  for (const Case& c : cases) EXPECT_EQ(nextVolumeName(c.name), c.next) << c.name;
  EXPECT_EQ(volumeNameAt("Data.iyz", 0), "Data.iyz");
  EXPECT_EQ(volumeNameAt("Data.iyz", 12), "Data.i12");
}

// At most two digits after "Disk" count, so Disk123 is read as 12 and leads to Disk13, and DiskA
// counts as 0. The new folder is spelled "Disk" whatever the case of the old one.
TEST(VolumeTest, DiskFolders) {
  EXPECT_EQ(nextDiskFolderPath("C:\\cd\\Disk1\\Data.iyz", "Data.i01").value_or(""), "C:\\cd\\Disk2\\Data.i01");
  EXPECT_EQ(nextDiskFolderPath("C:\\cd\\disk12\\Data.i05", "Data.i06").value_or(""), "C:\\cd\\Disk13\\Data.i06");
  EXPECT_EQ(nextDiskFolderPath("C:\\cd\\DiskA\\Data.iyz", "Data.i01").value_or(""), "C:\\cd\\Disk1\\Data.i01");
  EXPECT_EQ(nextDiskFolderPath("C:\\cd\\Disk123\\Data.iyz", "Data.i01").value_or(""), "C:\\cd\\Disk13\\Data.i01");
  EXPECT_FALSE(nextDiskFolderPath("C:\\cd\\Data.iyz", "Data.i01"));
  EXPECT_FALSE(nextDiskFolderPath("C:\\cd\\Dis\\Data.iyz", "Data.i01"));
}

// The search starts after the number of the given folder and passes over gaps: from Disk1 it skips
// the absent Disk2 and finds the file in Disk3.
TEST(VolumeTest, FindArchiveOnLaterDisk) {
  test::TempFolder dir;
  createFolderChain(dir / "Disk1");
  createFolderChain(dir / "Disk3");
  createFolderChain(dir / "Disk12");
  test::writeFile(dir / "Disk3\\Data.iyz", "x");
  EXPECT_EQ(FindArchiveOnLaterDisk(dir / "Disk1\\Data.iyz").value_or(""), dir / "Disk3\\Data.iyz");
  EXPECT_FALSE(FindArchiveOnLaterDisk(dir / "Disk3\\Data.i01"));
  EXPECT_FALSE(FindArchiveOnLaterDisk(dir / "Disk12\\Data.iyz")) << "Disk13 onwards hold nothing";
  EXPECT_FALSE(FindArchiveOnLaterDisk(dir / "Data.iyz")) << "a folder name without a number";
  // The folder cd_a2 is not created here; its name alone supplies the 2, so the search begins at
  // Disk3.
  EXPECT_EQ(FindArchiveOnLaterDisk(dir / "cd_a2\\Data.iyz").value_or(""), dir / "Disk3\\Data.iyz")
      << "the number of any folder name counts, its last digit here";
}

}  // namespace
}  // namespace tw
