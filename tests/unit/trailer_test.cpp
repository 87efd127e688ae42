/*
 * Writes small packages into a temporary folder and checks what readTrailer reports for them: the
 * status, the file records and the position of the end magic. The bytes come from packageBytes,
 * which lays down the data, a 264-byte record for each file, a count, the version tag and the end
 * magic. Reader and PackageWriter are both held against that layout, so a mistake the two share
 * would still show. peHeader and withCertificateTable give the same packages the shape of a signed
 * program, where the trailer no longer ends the file.
 */
#include "package/trailer.h"

#include <gtest/gtest.h>

#include "package/package_writer.h"
#include "support/format_bytes.h"
#include "support/temp_folder.h"

namespace tw {
namespace {

using test::HandRecord;
using test::packageBytes;
using test::TempFolder;

struct TrailerCase {
  const char* what;
  std::string bytes;
  TrailerStatus status;
  std::vector<TrailerRecord> records;  // when Found
  int64_t magicAt = -1;                // checked when not negative
};

// Filler that runs through the 23 letters A to W and starts again. It holds no digits, so the
// version tag cannot turn up in it by chance.
std::string image(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>('A' + i % 23);
  return s;
}

std::vector<TrailerCase> trailerCases() {
  std::string img = image(100);
  std::vector<TrailerCase> cases;
  // The data ends at 100 + 9 + 3 = 112, two records take 528 bytes, and the 4-byte count and
  // 6-byte tag take 10, so the end magic starts at 650.
  cases.push_back({"two files back to back", packageBytes(img + "idx-bytes" + "iyz",
                                                           {{"setup.idx", 100, 9}, {"setup.iyz", 109, 3}}),
                   TrailerStatus::Found, {{"setup.idx", 100, 9}, {"setup.iyz", 109, 3}}, 112 + 2 * 264 + 10});
  // The reader has to cut each name at its stored length; reading on through the fill bytes would
  // make a longer name out of a.b.
  cases.push_back({"left-overs of a longer name after the name length",
                   packageBytes(img, {{"a.b", 0, 1, 'Z'}, {"data.iyz", 5, 5, 'q'}}), TrailerStatus::Found,
                   {{"a.b", 0, 1}, {"data.iyz", 5, 5}}});
  cases.push_back({"records not adjacent, anywhere in the file",
                   packageBytes(img, {{"late", 90, 10}, {"early", 3, 7}, {"empty", 50, 0}}), TrailerStatus::Found,
                   {{"late", 90, 10}, {"early", 3, 7}, {"empty", 50, 0}}});
  cases.push_back({"bytes after the end magic", packageBytes(img, {{"x", 1, 2}}, "trailing junk\x01\x02"),
                   TrailerStatus::Found, {{"x", 1, 2}}, 100 + 264 + 10});
  cases.push_back({"no files", packageBytes(img, {}), TrailerStatus::Found, {}, 110});
  // The file is 406 bytes long: 100 of image, 264 of record, 10 of count and tag, 32 of end magic.
  // Offset 0 with size 406 ends exactly there, so the range check must allow equality.
  cases.push_back({"a record may end at the last byte of the file", packageBytes(img, {{"all", 0, 100 + 264 + 42}}),
                   TrailerStatus::Found, {{"all", 0, 100 + 264 + 42}}});
  cases.push_back({"no magic anywhere", img + "MTW231", TrailerStatus::NoMagic, {}});
  cases.push_back({"empty file", std::string(), TrailerStatus::NoMagic, {}});
  cases.push_back({"position 0 is never examined", test::handEndMagic() + "tail", TrailerStatus::NoMagic, {}});
  // Only one byte stands before this magic, too few for a 6-byte tag, so the answer is NotTagged.
  cases.push_back({"a magic at position 1 is found", "M" + test::handEndMagic(), TrailerStatus::NotTagged, {}, 1});
  cases.push_back({"magic without the tag: loose", img + "MTW232" + test::handEndMagic(), TrailerStatus::NotTagged,
                   {}, 106});
  // The good package in front is ignored: the search stops at the last magic and judges only the
  // bytes before that one.
  cases.push_back({"the magic nearest the end wins",
                   packageBytes(img, {{"first", 0, 1}}) + "MTW230" + test::handEndMagic(), TrailerStatus::NotTagged,
                   {}});
  cases.push_back({"a tagged trailer before a later untagged magic is not used",
                   img + "MTW231" + test::handEndMagic() + "xyzxyz" + test::handEndMagic(), TrailerStatus::NotTagged,
                   {}});
  // Two records need 528 bytes, but only 364 lie before the count.
  cases.push_back({"count larger than the file holds", packageBytes(img, {{"a", 0, 1}}, "", 2),
                   TrailerStatus::Corrupt, {}});
  cases.push_back({"count of 0xFFFFFFFF", packageBytes(img, {}, "", 0xFFFFFFFFu), TrailerStatus::Corrupt, {}});
  // Two bytes stand before the tag where the count needs four. The tag itself matched, so this is
  // Corrupt and not NotTagged.
  cases.push_back({"tag with no room for the count", "xx" + std::string("MTW231") + test::handEndMagic(),
                   TrailerStatus::Corrupt, {}});
  cases.push_back({"offset past the end", packageBytes(img, {{"a", 5000, 1}}), TrailerStatus::Corrupt, {}});
  cases.push_back({"size past the end", packageBytes(img, {{"a", 10, 1000}}), TrailerStatus::Corrupt, {}});
  // The sum is 0x100000010, which wraps to 0x10 in 32 bits and would then look like a place inside
  // the file.
  cases.push_back({"offset + size overflows 32 bits", packageBytes(img, {{"a", 0xFFFFFFF0u, 0x20}}),
                   TrailerStatus::Corrupt, {}});
  // Each name gets its own package, behind a good record named ok. One bad name spoils the whole
  // trailer: not even the good record may come back.
  for (const char* bad : {"", ".", "..", "a\\b", "..\\evil.dll", "a/b", "c:x", "C:"})
    cases.push_back({"bad name", packageBytes(img, {{"ok", 0, 1}, {bad, 0, 1}}), TrailerStatus::Corrupt, {}});
  return cases;
}

// A PE32 header of 512 bytes whose certificate table entry is at 64 + 24 + 128.
std::string peHeader() {
  std::string h(512, '\0');
  h[0] = 'M';
  h[1] = 'Z';
  h[0x3C] = 64;
  // The length is given because a plain literal would end at its first NUL, and replacing four
  // bytes by two would shift everything behind them.
  h.replace(64, 4, std::string("PE\0\0", 4));
  // 224 is 96 bytes of fixed PE32 fields and 16 directory entries of 8 bytes. The certificate
  // table is entry 4, which puts it 96 + 32 = 128 bytes into the optional header.
  h[64 + 20] = static_cast<char>(224);  // size of the optional header
  h[64 + 24] = 0x0B;                    // PE32
  h[64 + 25] = 0x01;
  return h;
}

// bytes with the certificate table entry set to table, which is put at tableAt (the end when
// negative); what follows the table is after.
std::string withCertificateTable(std::string bytes, const std::string& table, int64_t tableAt = -1,
                                 const std::string& after = {}) {
  // Taken before the table is appended, so it is the old end of bytes. A table with a given place
  // overwrites what is there and leaves the length as it was.
  const size_t at = tableAt < 0 ? bytes.size() : static_cast<size_t>(tableAt);
  if (tableAt < 0) bytes += table;
  else bytes.replace(at, table.size(), table);
  bytes += after;
  // Offset at 216 and size at 220, both little-endian. This directory entry holds a file offset,
  // not a memory address. It is written after the table because a table of 50 bytes placed at 200
  // covers the entry itself.
  for (int i = 0; i < 4; ++i) {
    bytes[64 + 24 + 128 + i] = static_cast<char>(at >> (8 * i));
    bytes[64 + 24 + 132 + i] = static_cast<char>(table.size() >> (8 * i));
  }
  return bytes;
}

// A signed package: the signature's table lies behind the trailer and is not covered by the
// signature itself, so a trailer inside it must not stand for the package's own.
TEST(TrailerTest, TheTrailerIsFoundBeforeASignatureThatEndsTheFile) {
  const std::string pe = peHeader() + image(100);
  const std::string package = packageBytes(pe, {{"setup.idx", 512, 9}, {"setup.iyz", 521, 3}});
  // Complete in itself, with a count of zero. A reader that took it would still answer Found, so
  // only the number of records tells it from the package's own trailer.
  const std::string decoy = packageBytes(std::string(8, 'w'), {}) + "xx";  // a trailer with no files
  struct Case {
    const char* what;
    std::string bytes;
    size_t records;
  };
  const Case cases[] = {
      {"a plain table behind the trailer", withCertificateTable(package, std::string(1000, 's')), 2},
      {"a trailer inside the table", withCertificateTable(package, decoy), 2},
      // The runtime's own image signed before its files were appended: the table is part of
      // the package, and the newest trailer counts.
      {"a table inside the image",
       packageBytes(withCertificateTable(pe, std::string(50, 't'), 200), {{"setup.idx", 512, 9}}), 1},
  };
  TempFolder dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::writeFile(dir / "p.exe", c.bytes);
    Trailer t = readTrailer(dir / "p.exe");
    ASSERT_EQ(t.status, TrailerStatus::Found) << t.problem;
    EXPECT_EQ(t.records.size(), c.records);
  }
  // Without the entry the decoy is what a scan from the end finds.
  test::writeFile(dir / "p.exe", package + decoy);
  // These are the bytes of the second case except for the table entry, and the answer drops from 2
  // records to 0. So the decoy would be taken if the entry were not heeded.
  EXPECT_EQ(readTrailer(dir / "p.exe").records.size(), 0u);
}

TEST(TrailerTest, Table) {
  TempFolder dir;
  for (const TrailerCase& c : trailerCases()) {
    SCOPED_TRACE(c.what);
    test::writeFile(dir / "p.exe", c.bytes);
    Trailer t = readTrailer(dir / "p.exe");
    EXPECT_EQ(t.status, c.status);
    if (c.magicAt >= 0) {
      EXPECT_EQ(t.magicPosition, static_cast<uint64_t>(c.magicAt));
    }
    if (c.status == TrailerStatus::Corrupt) {
      EXPECT_FALSE(t.problem.empty());
    }
    // Any other status must hand out no records, even when some good ones stood before the bad
    // one.
    if (c.status != TrailerStatus::Found) {
      EXPECT_TRUE(t.records.empty());
      continue;
    }
    // Ends the test on a different count, so the loop below cannot index past the shorter list.
    ASSERT_EQ(t.records.size(), c.records.size());
    for (size_t i = 0; i < c.records.size(); ++i) {
      EXPECT_EQ(t.records[i].name, c.records[i].name);
      EXPECT_EQ(t.records[i].offset, c.records[i].offset);
      EXPECT_EQ(t.records[i].size, c.records[i].size);
    }
  }
}

// The scan reads blocks from the end; a magic across the edge of two blocks must be seen, and
// so must one in the first bytes of a long file.
TEST(TrailerTest, MagicAcrossScanBlocksIsFound) {
  TempFolder dir;
  const uint64_t block = 1 << 20;
  // The magic lies at 64 to 95. Counted in 1 MiB blocks from the end, block - 10 puts an edge at
  // 86, inside the magic; block - 31 leaves one byte of it in the earlier block; block - 32 starts
  // a block exactly on it; block ends one right behind it; the last length leaves it in a short
  // first block of 101 bytes.
  for (uint64_t tailLength : {block - 10, block - 31, block - 32, block, 2 * block + 5}) {
    SCOPED_TRACE(tailLength);
    std::string bytes = image(64) + test::handEndMagic() + std::string(static_cast<size_t>(tailLength), 'x');
    test::writeFile(dir / "big.exe", bytes);
    Trailer t = readTrailer(dir / "big.exe");
    EXPECT_EQ(t.status, TrailerStatus::NotTagged);
    EXPECT_EQ(t.magicPosition, 64u);
  }
  // Three full blocks of tail leave 33 bytes at the front, with the magic at the lowest position
  // the scan examines.
  std::string front = "y" + test::handEndMagic() + std::string(3 * block, 'z');
  test::writeFile(dir / "front.exe", front);
  EXPECT_EQ(readTrailer(dir / "front.exe").magicPosition, 1u);
}

// Writer and reader could change a constant together and still agree with each other; the fixed
// values here catch that.
TEST(TrailerTest, ConstantsAreTheFormats) {
  EXPECT_EQ(versionTag(), "MTW231");
  EXPECT_EQ(endMagic(), test::handEndMagic());
}

TEST(PackageWriterTest, WritesWhatTheReaderAndTheFormatExpect) {
  TempFolder dir;
  test::writeFile(dir / "stub.exe", image(1000));
  test::writeFile(dir / "Setup.IDX", "index");
  std::string big(3 * 1048576 + 17, 'b');
  test::writeFile(dir / "big.bin", big);
  PackageWriter w(dir / "pkg.exe", dir / "stub.exe");
  w.addFile("Setup.IDX", dir / "Setup.IDX");
  // An empty file still gets a record. It takes no room, so it shares offset 1005 with the file
  // after it.
  w.addBytes("setup.iyz", "");
  w.addFile("Data.iyz", dir / "big.bin");
  w.finish();

  std::string bytes = test::readFile(dir / "pkg.exe");
  // Names are stored in lower case and offsets count from the start of the package: 1000 bytes of
  // stub and 5 of index put the next file at 1005.
  std::string expected = packageBytes(image(1000) + "index" + big, {{"setup.idx", 1000, 5},
                                                                     {"setup.iyz", 1005, 0},
                                                                     {"data.iyz", 1005, static_cast<uint32_t>(big.size())}});
  // Compared as a bool because EXPECT_EQ would print both strings, over 3 MB each, on a failure.
  EXPECT_TRUE(bytes == expected) << "the package differs from the format's own layout";
  Trailer t = readTrailer(dir / "pkg.exe");
  ASSERT_EQ(t.status, TrailerStatus::Found);
  EXPECT_EQ(t.records.size(), 3u);
}

TEST(PackageWriterTest, RefusesNamesThatCannotBeAppended) {
  TempFolder dir;
  test::writeFile(dir / "stub.exe", "MZ");
  PackageWriter w(dir / "pkg.exe", dir / "stub.exe");
  for (const std::string& bad : {std::string(), std::string(".."), std::string("a\\b"), std::string("x:y"),
                                 std::string(256, 'n')})
    EXPECT_THROW(w.addBytes(bad, "x"), std::invalid_argument) << bad;
  // 255 characters is the longest name taken. The writer must stay usable after the refusals, and
  // this name being record 0 shows that they left nothing behind.
  w.addBytes(std::string(255, 'n'), "x");
  w.finish();
  EXPECT_EQ(readTrailer(dir / "pkg.exe").records.at(0).name, std::string(255, 'n'));
}

}  // namespace
}  // namespace tw
