/*
 * Runs an archive extractor on small archives built in a temporary folder and checks the result
 * code, the target's bytes and time stamp, the progress count and what becomes of the scratch
 * file. The base fixture holds one extractor and the paths; a test writes an archive through the
 * writer or by hand, may change those paths, then calls extract(), which passes them on. Derived
 * fixtures put the volumes inside a container file, spread them over disk folders or use a tiny
 * disk. Settings on the extractor outlast a call, and an existing target is refused, so targets
 * are deleted between extractions. The last tests cover digest records, through the extractor and
 * alone.
 */
#include "package/archive_extract.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <random>
#ifndef _WIN32
#include <sys/mount.h>
#endif

#include "package/archive_index.h"
#include "package/archive_writer.h"
#include "package/entry_digests.h"
#include "support/format_bytes.h"
#include "support/temp_folder.h"
#include "util/path.h"
#include "util/sha256.h"
#include "util/text.h"

namespace tw {
namespace {

using test::chunkBytes;
using test::HandChunk;
using test::indexLine;
using test::readFile;
using test::TempFolder;
using test::writeFile;

// DOS date and time in one word: the year counts from 1980, so 24 is 2004, and seconds are stored
// halved, so 15 is 30. An odd second could not be represented, and the tests compare this value
// exactly.
constexpr uint32_t kTime = (24u << 25) | (1u << 21) | (15u << 16) | (10u << 11) | (20u << 5) | 15u;  // 2004-01-15 10:20:30

// Random bytes hardly compress, so the stored size is about n. The volume and full-disk tests
// depend on that to get past their size limits. The fixed seed gives the same bytes in each run.
std::string randomBytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(rng());
  return s;
}

// Compressible data that is not trivial: every seventh byte is random, the others cycle through 13
// letters. Two seeds differ only at the positions divisible by 7, which is enough to tell one
// chunk's content from another's.
std::string pattern(size_t n, uint32_t seed = 1) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i % 7 == 0 ? rng() : 'a' + i % 13);
  return s;
}

// The paths are plain members, so a test redirects the index, scratch file or target by assigning
// to them before it calls extract().
class ExtractTest : public ::testing::Test {
 protected:
  // Sets pumps back to zero, so the count covers this call only. An empty source stands for the
  // test's own folder.
  ExtractResult extract(const std::string& name, bool resume = false, const std::string& source = std::string()) {
    pumps = 0;
    return x.ExtractArchiveEntry(index, source.empty() ? dir.path() : source, name, scratch, target, resume,
                                 bytesDone, [this] { ++pumps; });
  }
  // Writes the archive at the current index path, so a second call in the same test replaces the
  // first archive. The entries keep the order given, which matters where two names differ only in
  // case.
  void writeArchive(const std::vector<std::pair<std::string, std::string>>& entries, ArchiveWriterOptions o = {}) {
    ArchiveWriter w(index, dir.path(), o);
    for (const auto& e : entries) w.addBytes(e.first, e.second, kTime);
    w.finish();
  }

  TempFolder dir;
  std::string index = dir / "Data.idx";
  std::string scratch = dir / "scratch.tmp";
  std::string target = dir / "out.bin";
  ArchiveExtractor x;
  // Starts at a value no extraction yields, so a call that never sets it shows up.
  int32_t bytesDone = -1;
  int pumps = 0;
};

// The entry before this one makes it start at an offset other than 0. The callback runs once per
// chunk, so the expected count is the size divided by 131072, rounded up: 0 gives 0, 131072 gives
// 1, 131073 gives 2 and 400000 gives 4.
TEST_F(ExtractTest, SizesAroundTheChunkSize) {
  for (size_t size : {size_t(0), size_t(1), size_t(131071), size_t(131072), size_t(131073), size_t(400000)}) {
    SCOPED_TRACE(size);
    std::string data = pattern(size);
    writeArchive({{"first", "x"}, {"entry", data}});
    deleteFile(target);
    ASSERT_EQ(extract("entry"), ExtractResult::Extracted);
    EXPECT_EQ(readFile(target), data);
    EXPECT_EQ(bytesDone, static_cast<int32_t>(size));
    EXPECT_EQ(x.CurrentEntrySize(), static_cast<int32_t>(size));
    EXPECT_EQ(pumps, static_cast<int>((size + 131071) / 131072));
    EXPECT_EQ(lastWriteTimeAsDos(target), kTime);
    EXPECT_FALSE(fileExists(scratch));
    EXPECT_FALSE(x.busy());
  }
}

// Names match whole and without regard to case, and the first matching line wins: asking for
// Setup.MTW yields "script", not "second". Neither the beginning of a name (setup.mt) nor its last
// path part (a.exe) is enough.
TEST_F(ExtractTest, NameLookup) {
  writeArchive({{"setup.mtw", "script"}, {"Setup.MTW", "second"}, {"setup", "bare"}, {"%componentdir%\\a.exe", "exe"}});
  struct Case {
    const char* ask;
    ExtractResult result;
    const char* content;
  } cases[] = {{"Setup.MTW", ExtractResult::Extracted, "script"},
               {"SETUP", ExtractResult::Extracted, "bare"},
               {"%COMPONENTDIR%\\A.EXE", ExtractResult::Extracted, "exe"},
               {"setup.mt", ExtractResult::EntryMissing, nullptr},
               {"a.exe", ExtractResult::EntryMissing, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ask);
    deleteFile(target);
    EXPECT_EQ(extract(c.ask), c.result);
    if (c.content) {
      EXPECT_EQ(readFile(target), c.content);
    } else {
      EXPECT_FALSE(pathExists(target));
    }
  }
}

TEST_F(ExtractTest, HandMadeArchive) {
  // Chunks of uneven sizes, an entry that starts mid-file, an Adler field nobody checks.
  std::string a = pattern(1000, 2), b = pattern(70000, 3);
  // The leading text is exactly 30 bytes long, the offset given in the index line below. If the
  // text changes, both uses of 30 must change with it.
  std::string data = "leading bytes of another entry" + chunkBytes({a}) + chunkBytes({b, {}, {}, 0xDEADBEEF}) +
                     chunkBytes({""});
  writeFile(dir / "Data.iyz", data);
  uint32_t stored = static_cast<uint32_t>(data.size() - 30);
  writeFile(index, indexLine("x", "Data.iyz", 30, stored, 71000, kTime));
  EXPECT_EQ(extract("x"), ExtractResult::Extracted);
  EXPECT_EQ(readFile(target), a + b);
  // The third chunk holds no data but still counts as a chunk, hence three calls for 71000 bytes.
  EXPECT_EQ(pumps, 3);
}

// Chunks of the writer's size and larger ones: both are read whole.
TEST_F(ExtractTest, StreamsThatYieldMoreOrLessThanTheHeaderSays) {
  // The header's size decides how much is written. For n = 5000, a header of 6000 pads with 1000
  // zero bytes, 3976 drops the 1024 surplus bytes, and 3975 leaves 1025 too many and is damage.
  // 300000 repeats this above the usual chunk size of 131072.
  for (size_t n : {size_t(5000), size_t(300000)}) {
    SCOPED_TRACE(n);
    std::string data = pattern(n, 4);
    uint32_t u = static_cast<uint32_t>(n);
    struct Case {
      const char* what;
      HandChunk chunk;
      uint32_t entrySize;
      ExtractResult result;
      std::string content;
    } cases[] = {
        {"fewer bytes: the header's size is written", {data, u + 1000}, u + 1000, ExtractResult::Extracted,
         data + std::string(1000, '\0')},
        {"up to 1024 more: dropped", {data, u - 1024}, u - 1024, ExtractResult::Extracted, data.substr(0, n - 1024)},
        {"more than 1024 more: damage", {data, u - 1025}, u - 1025, ExtractResult::Damaged, ""},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      std::string bytes = chunkBytes(c.chunk);
      writeFile(dir / "Data.iyz", bytes);
      writeFile(index, indexLine("e", "Data.iyz", 0, bytes.size(), c.entrySize, 0));
      deleteFile(target);
      EXPECT_EQ(extract("e"), c.result);
      // Comparing inside EXPECT_TRUE keeps a failure from printing up to 300000 bytes of content.
      EXPECT_TRUE(readFile(target) == c.content);
    }
  }
}

// The first chunk is always intact and the second is damaged in a different way per case. What was
// written before the damage stays in the target, so a Damaged result does not mean that there is
// no target.
TEST_F(ExtractTest, DamageKeepsTheChunksBeforeIt) {
  for (size_t n : {size_t(131072), size_t(400000)}) {
    SCOPED_TRACE(n);
    std::string good = pattern(131072, 5), next = pattern(n, 6);
    uint32_t total = static_cast<uint32_t>(131072 + n);
    std::string stream = test::zlibStream(next);
    std::string flipped = stream;
    flipped[flipped.size() / 2] ^= 0x55;
    // A zlib stream ends with a four-byte check value, so cutting three bytes leaves the data
    // complete but the stream unfinished.
    std::string cut = stream.substr(0, stream.size() - 3);
    // Only the last byte of the stream's own check value changes; the compressed data still
    // inflates to the right bytes. This check is separate from the Adler-32 in the chunk header,
    // which extraction ignores.
    std::string badCheck = stream;
    badCheck[badCheck.size() - 1] ^= 1;
    struct Case {
      const char* what;
      std::string second;
      uint32_t entrySize;
    } cases[] = {
        {"damaged stream", chunkBytes({next, {}, {}, {}, flipped}), total},
        {"stream cut off inside its length", chunkBytes({next, {}, {}, {}, cut}), total},
        {"failed stream check", chunkBytes({next, {}, {}, {}, badCheck}), total},
        {"not a zlib stream", chunkBytes({next, {}, {}, {}, std::string(5000, 'j')}), total},
        {"length runs past the stored bytes", chunkBytes({next, {}, 0x7FFFFFF0u}), total},
        {"length runs one byte past", chunkBytes({next, {}, static_cast<uint32_t>(stream.size() + 1)}), total},
        {"size larger than the entry has left", chunkBytes({next, 0xFFFFFFF0u}), total},
        {"size one more than the entry has left", chunkBytes({next}), total - 1},
        {"header cut off", chunkBytes({next}).substr(0, 11), total},
    };
    // The index line gives the true number of stored bytes, so the cases that run past it do so
    // only through the chunk header. In the case that is one byte too large, the header says n
    // while the entry has n - 1 left. The cut header has 11 of its 12 bytes.
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      std::string bytes = chunkBytes({good}) + c.second;
      writeFile(dir / "Data.iyz", bytes);
      writeFile(index, indexLine("e", "Data.iyz", 0, bytes.size(), c.entrySize, kTime));
      deleteFile(target);
      EXPECT_EQ(extract("e"), ExtractResult::Damaged);
      EXPECT_TRUE(readFile(target) == good) << "the target holds the good chunk only";
      EXPECT_EQ(bytesDone, 131072);
      EXPECT_EQ(lastWriteTimeAsDos(target), kTime) << "the clean-up still stamps the target";
      EXPECT_FALSE(fileExists(scratch));
      EXPECT_FALSE(x.damage().empty());
    }
  }
}

// The callback count follows the chunks in the archive, not steps of 131072 bytes: a chunk of
// 1000000 bytes is one call.
TEST_F(ExtractTest, LargeChunksFromAnotherWriter) {
  // Another writer may cut larger chunks than ours; each is read whole.
  std::string a = pattern(1000000, 7), b = pattern(10, 8);
  std::string bytes = chunkBytes({a}) + chunkBytes({b});
  writeFile(dir / "Data.iyz", bytes);
  writeFile(index, indexLine("e", "Data.iyz", 0, bytes.size(), a.size() + b.size(), kTime));
  EXPECT_EQ(extract("e"), ExtractResult::Extracted);
  EXPECT_TRUE(readFile(target) == a + b);
  EXPECT_EQ(pumps, 2);
}

// Walks through the failures found before any data is inflated. An existing target is refused with
// its content and time untouched, and a folder in place of the index counts as unreadable rather
// than missing.
TEST_F(ExtractTest, TargetAndIndexProblems) {
  writeArchive({{"a", "alpha"}});
  writeFile(target, "keep me");
  EXPECT_EQ(extract("a"), ExtractResult::TargetExists);
  EXPECT_EQ(readFile(target), "keep me");
  EXPECT_NE(lastWriteTimeAsDos(target), kTime);
  deleteFile(target);

  EXPECT_EQ(extract("zz"), ExtractResult::EntryMissing);
  std::string realIndex = index;
  index = dir / "none.idx";
  EXPECT_EQ(extract("a"), ExtractResult::IndexMissing);
  index = dir / "folder.idx";
  createFolder(index);
  EXPECT_EQ(extract("a"), ExtractResult::IndexUnreadable);
  index = realIndex;

  // The scratch file is left over from nowhere in particular; the failing call must still remove
  // it. The entry size is already 5, the length of "alpha", because the index line is found before
  // the archive is looked for.
  writeFile(scratch, "stale");
  EXPECT_EQ(extract("a", false, dir / "elsewhere"), ExtractResult::ArchiveMissing);
  EXPECT_EQ(x.CurrentEntrySize(), 5);
  EXPECT_FALSE(fileExists(scratch)) << "every code but 4 and 8 removes the scratch file";
  EXPECT_FALSE(pathExists(target));
}

// An entry without chunks still creates its target, but the callback never runs.
TEST_F(ExtractTest, EmptyEntry) {
  writeFile(dir / "Data.iyz", "");
  writeFile(index, indexLine("empty", "Data.iyz", 0, 0, 0, kTime));
  EXPECT_EQ(extract("empty"), ExtractResult::Extracted);
  EXPECT_EQ(readFile(target), "");
  EXPECT_EQ(pumps, 0);
}

// The callback may re-enter the extractor while a chunk loop is running. The inner call must
// return Busy before it touches the shared state or its own output, or the outer extraction would
// go on with the wrong entry.
TEST_F(ExtractTest, NestedCallIsBusyAndChangesNothing) {
  std::string data = pattern(300000);
  writeArchive({{"big", data}, {"small", "s"}});
  int nested = 0;
  ExtractResult inner = ExtractResult::Extracted;
  int32_t innerDone = 77;
  std::string otherTarget = dir / "other.bin";
  ExtractResult outer = x.ExtractArchiveEntry(index, dir.path(), "big", scratch, target, false, bytesDone, [&] {
    // 300000 bytes take three chunks, so the callback runs three times; only the first run nests a
    // call.
    if (nested++ == 0) {
      EXPECT_TRUE(x.busy());
      int32_t sizeBefore = x.CurrentEntrySize();
      std::string pendingBefore = x.PendingVolumePath();
      inner = x.ExtractArchiveEntry(index, dir.path(), "small", dir / "s.tmp", otherTarget, false, innerDone, {});
      EXPECT_EQ(x.CurrentEntrySize(), sizeBefore);
      EXPECT_EQ(x.PendingVolumePath(), pendingBefore);
    }
  });
  EXPECT_EQ(inner, ExtractResult::Busy);
  EXPECT_EQ(innerDone, 77);
  EXPECT_FALSE(pathExists(otherTarget));
  EXPECT_EQ(outer, ExtractResult::Extracted);
  EXPECT_EQ(readFile(target), data);
  // The same call succeeds once the outer one has ended, which shows that Busy came from the
  // nesting and not from the arguments.
  EXPECT_EQ(x.ExtractArchiveEntry(index, dir.path(), "small", dir / "s.tmp", otherTarget, false, innerDone, {}),
            ExtractResult::Extracted);
}

// The count is updated before the callback runs, so a caller can show progress by reading its own
// variable there. The last value is the entry's size, not a multiple of the chunk size.
TEST_F(ExtractTest, BytesDoneGrowsChunkByChunk) {
  writeArchive({{"big", pattern(300000)}});
  std::vector<int32_t> seen;
  x.ExtractArchiveEntry(index, dir.path(), "big", scratch, target, false, bytesDone, [&] { seen.push_back(bytesDone); });
  EXPECT_EQ(seen, (std::vector<int32_t>{131072, 262144, 300000}));
}

// A bad offset is thrown as an exception, not returned as a code. The busy flag and the scratch
// file must be dealt with on that path too, or the extractor would refuse all later calls.
TEST_F(ExtractTest, MalformedNumbersAreRaisedAfterTheCleanUp) {
  writeFile(dir / "Data.iyz", "");
  writeFile(index, "bad*Data.iyz*12x*0*0*0\r\nneg*Data.iyz*-5*0*0*0\r\n");
  writeFile(scratch, "stale");
  EXPECT_THROW(extract("bad"), IndexFormatError);
  EXPECT_FALSE(x.busy());
  EXPECT_FALSE(fileExists(scratch));
  EXPECT_THROW(extract("neg"), IndexFormatError);
  EXPECT_FALSE(x.busy());
}

// A target that cannot be opened because its folder is missing has no result code; the IoError
// reaches the caller after the clean-up.
TEST_F(ExtractTest, InflateStageFailuresAreRaised) {
  writeArchive({{"a", "alpha"}});
  target = dir / "no such folder\\out.bin";
  EXPECT_THROW(extract("a"), IoError);
  EXPECT_FALSE(x.busy());
  EXPECT_FALSE(fileExists(scratch));
}

// Unlike a malformed offset, an unusable time is no error: the content is extracted and the target
// keeps a time of its own.
TEST_F(ExtractTest, TimeStampThatIsNotANumberChangesNothing) {
  writeFile(dir / "Data.iyz", chunkBytes({"abc"}));
  writeFile(index, "t*Data.iyz*0*" + std::to_string(chunkBytes({"abc"}).size()) + "*3*noon\r\n");
  EXPECT_EQ(extract("t"), ExtractResult::Extracted);
  EXPECT_NE(lastWriteTimeAsDos(target), 0u);
  EXPECT_EQ(readFile(target), "abc");
}

// Volumes read where they lie inside another file (a package's appended data): the volume's
// own path need not exist, and no byte outside the mapped range is read.
class MappedVolumeTest : public ExtractTest {
 protected:
  // Every volume into one container between other bytes; the volumes' files removed.
  void mapIntoContainer(const std::vector<std::string>& volumes, uint64_t cutLast = 0) {
    // The leading bytes keep the first volume from starting at offset 0, so a read that ignored
    // the mapped offset would get the wrong data.
    std::string container = "MZ head of the program";
    for (size_t i = 0; i < volumes.size(); ++i) {
      const std::string bytes = readFile(volumes[i]);
      // Only the last volume's mapped size is shortened. All its bytes still go into the
      // container, so a read beyond the map would find real data and go unnoticed without a check.
      const uint64_t size = bytes.size() - (i + 1 == volumes.size() ? cutLast : 0);
      // The container's current length is this volume's offset, so the mapping must come before
      // the append. The container file itself is written only after the loop.
      x.mapVolume(volumes[i], packagePath, container.size(), size);
      container += bytes;
      // With the real file gone, a successful extraction can only have read from the container.
      deleteFile(volumes[i]);
    }
    container += "the package trailer";
    writeFile(packagePath, container);
  }
  std::string packagePath = dir / "setup.exe";
};

// Tries each way of finding the entry, index read per call or held, with each way of reading it,
// directly or through the scratch copy. The order of requests differs from the order in the
// archive, so each read must seek to its own offset.
TEST_F(MappedVolumeTest, EntriesInflateFromTheContainer) {
  const std::string big = randomBytes(300000, 4);
  writeArchive({{"a.txt", "first"}, {"big.bin", big}, {"b.txt", pattern(70000)}});
  mapIntoContainer({dir / "Data.iyz"});
  for (bool held : {false, true}) {
    SCOPED_TRACE(held ? "held index" : "index read per call");
    if (held) {
      ASSERT_TRUE(x.holdIndex(index));
    }
    for (const auto& [name, bytes] : std::vector<std::pair<std::string, std::string>>{
             {"b.txt", pattern(70000)}, {"big.bin", big}, {"A.TXT", "first"}}) {
      EXPECT_EQ(extract(name), ExtractResult::Extracted) << name;
      EXPECT_TRUE(readFile(target) == bytes) << name;
      deleteFile(target);
    }
    // Through the scratch copy as well.
    x.setDirectReads(false);
    EXPECT_EQ(extract("big.bin"), ExtractResult::Extracted);
    EXPECT_TRUE(readFile(target) == big);
    deleteFile(target);
    x.setDirectReads(true);
  }
  EXPECT_FALSE(fileExists(dir / "Data.iyz"));
}

TEST_F(MappedVolumeTest, NoReadPastTheMappedBytes) {
  writeArchive({{"a.txt", "first"}, {"last.bin", randomBytes(50000, 5)}});
  // The container goes on with the volume's real last bytes, but the map ends before them.
  mapIntoContainer({dir / "Data.iyz"}, 10);
  EXPECT_EQ(extract("a.txt"), ExtractResult::Extracted);
  deleteFile(target);
  // The entry's last 10 stored bytes lie outside the map. The extractor takes this as the end of
  // the volume and asks for the next one, with exactly those 10 bytes pending.
  EXPECT_EQ(extract("last.bin"), ExtractResult::VolumeNeeded);
  EXPECT_EQ(x.PendingVolumePath(), dir / "Data.i01");
  EXPECT_EQ(x.PendingBytes(), 10);
  EXPECT_FALSE(fileExists(target));
}

// Random data of 500000 bytes cannot shrink into three volumes of 150000, so the entry crosses
// several mapped ranges that are not adjacent in meaning, each with its own offset in the
// container.
TEST_F(MappedVolumeTest, LaterVolumesMappedToo) {
  const std::string data = randomBytes(500000, 9);
  ArchiveWriterOptions o;
  o.volumeSize = 150000;
  ArchiveWriter w(index, dir.path(), o);
  w.addBytes("head", "h", kTime);
  w.addBytes("big", data, kTime);
  w.finish();
  ASSERT_GE(w.volumePaths().size(), 3u);
  mapIntoContainer(w.volumePaths());
  EXPECT_EQ(extract("big"), ExtractResult::Extracted);
  EXPECT_TRUE(readFile(target) == data);
}

// Volumes: the same folder, disk folders, a missing disk and the resume protocol.
class VolumeExtractTest : public ExtractTest {
 protected:
  // Reads the disks flag, so a derived fixture must set it in its constructor, which runs before
  // SetUp. The small first entry makes "big" begin inside the first volume rather than at its
  // start.
  void SetUp() override {
    data = randomBytes(500000, 9);
    ArchiveWriterOptions o;
    o.volumeSize = 150000;
    o.diskFolders = disks;
    index = dir / (disks ? "Disk1\\Data.idx" : "Data.idx");
    if (disks) createFolderChain(dir / "Disk1");
    ArchiveWriter w(index, dir.path(), o);
    w.addBytes("head", "h", kTime);
    w.addBytes("big", data, kTime);
    w.finish();
    volumes = w.volumePaths();
  }
  bool disks = false;
  std::string data;
  std::vector<std::string> volumes;
};

TEST_F(VolumeExtractTest, SameFolder) {
  ASSERT_GE(volumes.size(), 3u);
  EXPECT_EQ(fileNameOf(volumes[1]), "Data.i01");
  EXPECT_EQ(extract("big"), ExtractResult::Extracted);
  EXPECT_TRUE(readFile(target) == data);
}

// Turns the inherited set-up into one volume per disk folder, with the index in Disk1.
class DiskExtractTest : public VolumeExtractTest {
 protected:
  DiskExtractTest() { disks = true; }
};

// The source folder is Disk1 alone; the later volumes are found in the numbered folders beside it.
TEST_F(DiskExtractTest, AcrossDiskFolders) {
  ASSERT_GE(volumes.size(), 3u);
  EXPECT_EQ(volumes[1], dir / "Disk2\\Data.i01");
  EXPECT_EQ(extract("big", false, dir / "Disk1"), ExtractResult::Extracted);
  EXPECT_TRUE(readFile(target) == data);
}

// The missing volume is asked for in the source folder, Disk1, even though the writer had put it
// in Disk2. A resumed call has to use the same scratch file, which holds the stored bytes gathered
// so far.
TEST_F(DiskExtractTest, MissingDiskAndResume) {
  // Only Disk1 is there: the call stops and says where the rest is expected.
  std::string disk2 = dir / "Disk2", away = dir / "away2";
  ASSERT_TRUE(renameReplacing(disk2, away));
  EXPECT_EQ(extract("big", false, dir / "Disk1"), ExtractResult::VolumeNeeded);
  EXPECT_EQ(x.PendingVolumePath(), dir / "Disk1\\Data.i01");
  EXPECT_TRUE(fileExists(scratch)) << "the scratch file is kept for the resume";
  EXPECT_FALSE(pathExists(target));
  int32_t stored = 0;
  for (const IndexEntry& e : readIndex(index))
    if (e.name == "big") stored = e.storedSize;
  // Stored bytes are counted here, not inflated ones: what is pending is the entry's stored size
  // less what the scratch file already holds.
  EXPECT_EQ(x.PendingBytes(), stored - static_cast<int32_t>(test::readFile(scratch).size()));

  // The caller makes the volume appear where it was asked for and resumes; the volume after
  // it is looked for beside it and in the disk folder after Disk1, so Disk3's is not found.
  ASSERT_TRUE(renameReplacing(away + "\\Data.i01", x.PendingVolumePath()));
  EXPECT_EQ(extract("big", true, dir / "Disk1"), ExtractResult::VolumeNeeded);
  EXPECT_EQ(x.PendingVolumePath(), dir / "Disk1\\Data.i02");
  ASSERT_TRUE(renameReplacing(dir / "Disk3\\Data.i02", x.PendingVolumePath()));
  ExtractResult r = extract("big", true, dir / "Disk1");
  // Moves whichever volume is asked for from where the writer put it. The limit of five ends the
  // loop if the extractor keeps asking without getting further.
  for (int more = 0; r == ExtractResult::VolumeNeeded && more < 5; ++more) {
    std::string wanted = fileNameOf(x.PendingVolumePath());
    for (const std::string& v : volumes)
      if (fileNameOf(v) == wanted) renameReplacing(v, x.PendingVolumePath());
    r = extract("big", true, dir / "Disk1");
  }
  EXPECT_EQ(r, ExtractResult::Extracted);
  EXPECT_TRUE(readFile(target) == data);
  EXPECT_FALSE(fileExists(scratch));
}

TEST_F(DiskExtractTest, ResumeMoreThanOnce) {
  // Every later disk is missing: each resume call brings one volume and asks for the next.
  ASSERT_GE(volumes.size(), 3u);
  std::vector<std::string> parked;
  // Volume k is parked at position k - 1, since the first volume stays in place. The loop below
  // hands them back in that order, which fits only if the extractor asks for them in sequence.
  for (size_t k = 1; k < volumes.size(); ++k) {
    parked.push_back(dir / ("parked" + std::to_string(k)));
    ASSERT_TRUE(renameReplacing(volumes[k], parked.back()));
  }
  ExtractResult r = extract("big", false, dir / "Disk1");
  size_t k = 0;
  while (r == ExtractResult::VolumeNeeded && k < parked.size()) {
    ASSERT_TRUE(renameReplacing(parked[k++], x.PendingVolumePath()));
    r = extract("big", true, dir / "Disk1");
  }
  EXPECT_EQ(r, ExtractResult::Extracted);
  // All parked volumes were used, so none was skipped or found elsewhere.
  EXPECT_EQ(k, parked.size());
  EXPECT_TRUE(readFile(target) == data);
}

TEST_F(DiskExtractTest, EntryThatBeginsOnALaterDisk) {
  // The source folder is Disk1 and the entry's own volume lies in Disk3: the later-disk search.
  ArchiveWriterOptions o;
  o.diskFolders = true;
  // Removing Disk2 leaves a gap, so the search has to go on past a missing folder to reach Disk3.
  removeFolderTree(dir / "Disk2");
  createFolderChain(dir / "Disk3");
  ArchiveWriter w(dir / "Disk3\\Later.idx", dir / "tmp", o);
  w.addBytes("late", "on disk three", kTime);
  w.finish();
  // The writer puts its first volume into a Disk1 folder, so the archive is built under tmp and
  // its volume moved to Disk3. The volume in the real Disk1 is then deleted, or it would be found
  // first under the same name.
  renameReplacing(dir / "tmp\\Disk1\\Data.iyz", dir / "Disk3\\Data.iyz");
  deleteFile(dir / "Disk1\\Data.iyz");
  index = dir / "Disk3\\Later.idx";
  EXPECT_EQ(extract("late", false, dir / "Disk1"), ExtractResult::Extracted);
  EXPECT_EQ(readFile(target), "on disk three");
}

// A held index answers as the file would: the first line of a name, ASCII case ignored; a
// missing index is still code 5, a name not in it code 7; no scratch file is left.
TEST_F(ExtractTest, HeldIndex) {
  writeArchive({{"Dir\\A.txt", "first"}, {"dir\\a.txt", "second"}, {"b.txt", "bee"}});
  ASSERT_TRUE(x.holdIndex(index));
  EXPECT_EQ(extract("DIR\\a.TXT"), ExtractResult::Extracted);
  EXPECT_EQ(readFile(target), "first");
  deleteFile(target);
  EXPECT_EQ(extract("b.txt"), ExtractResult::Extracted);
  EXPECT_EQ(readFile(target), "bee");
  deleteFile(target);
  EXPECT_EQ(extract("c.txt"), ExtractResult::EntryMissing);
  // The star separates the fields of an index line, so a name containing one must not match the
  // start of the line for b.txt.
  EXPECT_EQ(extract("b.txt*x"), ExtractResult::EntryMissing);
  // Once the scratch file is known to be gone it is not looked for, but an entry that goes
  // through it still leaves none.
  x.setDirectReads(false);
  EXPECT_EQ(extract("b.txt"), ExtractResult::Extracted);
  EXPECT_EQ(readFile(target), "bee");
  EXPECT_FALSE(fileExists(scratch));
  deleteFile(target);
  x.setDirectReads(true);
  std::string moved = dir / "moved.idx";
  ASSERT_TRUE(renameReplacing(index, moved));
  // Holding the index saves reading it, but its file must still be there at each call.
  EXPECT_EQ(extract("b.txt"), ExtractResult::IndexMissing);
  ASSERT_TRUE(renameReplacing(moved, index));
  x.releaseIndex();
  // A failed hold leaves the extractor usable: the next call reads the index file itself.
  EXPECT_FALSE(x.holdIndex(dir / "none.idx"));
  EXPECT_EQ(extract("b.txt"), ExtractResult::Extracted);
}

// A disk that fills up: natively a 256 KiB tmpfs the test mounts itself (the tests run as
// root); under Wine drive T:, which the full_disk_drive fixture maps to such a tmpfs.
class FullDiskTest : public ExtractTest {
 protected:
  // The archive stays in the ordinary temporary folder; only what a test points at the small disk
  // is limited. 600000 random bytes exceed its 262144 whether stored or inflated.
  void SetUp() override {
#ifdef _WIN32
    if (!folderExists("T:\\")) GTEST_SKIP() << "no drive T: (the full_disk_drive fixture maps it to a small tmpfs)";
    full = createUniqueFolder("T:\\", "full-");
#else
    // mount() gets this path directly, and there a backslash would be an ordinary character, not a
    // separator.
    full = replaceAll(dir / "full", "\\", "/");
    createFolder(full);
    if (mount("tmpfs", full.c_str(), "tmpfs", 0, "size=256k") != 0)
      GTEST_SKIP() << "cannot mount a tmpfs at " << full << " (" << std::strerror(errno) << "); needs root";
    mounted = true;
    full += "/";
#endif
    data = randomBytes(600000, 11);
    writeArchive({{"big", data}});
  }
  // Runs after a skipped SetUp as well, hence the conditions. The unmount must come before the
  // fixture's folder is removed, since the mount point lies inside it; the path goes without the
  // slash added in SetUp.
  void TearDown() override {
#ifdef _WIN32
    if (!full.empty()) removeFolderTree(full);
#else
    if (mounted) umount(full.substr(0, full.size() - 1).c_str());
#endif
  }
  std::string full;
  bool mounted = false;
  std::string data;
};

// Direct reads are off, which forces the stored bytes through the scratch file on the small disk.
// The target lies on the ordinary disk, so the failure can only come from the copy.
TEST_F(FullDiskTest, ScratchFileOnAFullDiskIsCode11) {
  x.setDirectReads(false);
  scratch = full + "scratch.tmp";
  EXPECT_EQ(extract("big"), ExtractResult::DiskFull);
  EXPECT_FALSE(pathExists(target)) << "the target is not created";
  EXPECT_FALSE(fileExists(scratch)) << "the scratch file is removed";
  EXPECT_FALSE(x.busy());
}

// Same small disk for the scratch file, but with direct reads left at their default the entry
// comes straight from its volume.
TEST_F(FullDiskTest, EntryWholeInOneVolumeNeedsNoScratchFile) {
  scratch = full + "scratch.tmp";
  EXPECT_EQ(extract("big"), ExtractResult::Extracted);
  EXPECT_EQ(readFile(target), data);
  EXPECT_FALSE(fileExists(scratch));
}

// Straight from the volume or through the scratch file, a target that fills its disk is code
// 11 with no target left, and the disk is usable again afterwards.
TEST_F(FullDiskTest, TargetOnAFullDiskIsCode11) {
  for (bool direct : {true, false}) {
    SCOPED_TRACE(direct ? "straight from the volume" : "through the scratch file");
    x.setDirectReads(direct);
    target = full + "out.bin";
    // Written anew in each round, because the archive with the small entry replaces it further
    // down.
    writeArchive({{"big", data}});
    EXPECT_EQ(extract("big"), ExtractResult::DiskFull);
    EXPECT_FALSE(pathExists(target)) << "no half-written target";
    EXPECT_FALSE(fileExists(scratch));
    EXPECT_FALSE(x.busy());
    // The small entry fits only if the failed extraction gave its space back.
    target = full + "small.bin";
    writeArchive({{"small", "fits"}});
    EXPECT_EQ(extract("small"), ExtractResult::Extracted);
    EXPECT_EQ(readFile(target), "fits");
    deleteFile(target);
  }
}

}  // namespace
}  // namespace tw

namespace tw {
namespace {

// Sizes up to past one chunk, checked as written: what the record names must hash alike, what
// it does not name is not looked at, and a mismatch leaves no target at all.
TEST_F(ExtractTest, TheShaRecordChecksWhatItNames) {
  // One byte more than a chunk, so the digest has to run on across two chunks.
  const std::string data = pattern(131073, 5);
  writeArchive({{"named", data}, {"%componentdir%\\Other.TXT", "other"}, {"empty", ""}});
  struct Case {
    std::string entry;
    std::string recordedFor;  // the bytes the record's digest is of; empty: no line
    ExtractResult expected;
  };
  // An entry without a recorded digest is extracted unchecked, while an empty entry with a wrong
  // digest is still refused. Names are matched without regard to case, but the content is not:
  // "Other" is not "other".
  const Case cases[] = {
      {"named", data, ExtractResult::Extracted},
      {"named", data + "x", ExtractResult::DigestMismatch},
      {"named", "", ExtractResult::Extracted},
      {"%COMPONENTDIR%\\other.txt", "other", ExtractResult::Extracted},
      {"%componentdir%\\other.txt", "Other", ExtractResult::DigestMismatch},
      {"empty", " ", ExtractResult::DigestMismatch},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry + " recorded for " + std::to_string(c.recordedFor.size()) + " bytes");
    EntryDigests record;
    if (!c.recordedFor.empty()) record.add("data", c.entry, sha256Hex(c.recordedFor));
    x.setDigests(record);
    deleteFile(target);
    EXPECT_EQ(extract(c.entry), c.expected);
    EXPECT_EQ(fileExists(target), c.expected == ExtractResult::Extracted);
    if (c.expected == ExtractResult::DigestMismatch) {
      // The message must name the recorded digest, so that a mismatch can be traced to its line in
      // the record.
      EXPECT_NE(x.damage().find(sha256Hex(c.recordedFor)), std::string::npos);
    }
  }
  // The record is of the data archive: a setup archive's index is not checked by its lines.
  EntryDigests setupOnly;
  setupOnly.add("setup", "named", sha256Hex("something else"));
  x.setDigests(setupOnly);
  deleteFile(target);
  EXPECT_EQ(extract("named"), ExtractResult::Extracted);
}

struct RecordCase {
  bool ok;
  const char* problem;  // part of the problem when not ok
};

// 64 lower-case hex digits, the length of a SHA-256 in hex. The parser checks only the form, so no
// real digest is needed.
const std::string kDigest(64, 'a');

// One bad line rejects the whole record, even after good ones. The digest must be 64 lower-case
// digits, while the archive word may be in any case. Repeating a name with the same digest is
// accepted; a different digest is refused, also when the name differs only in case. Empty text is
// a valid record without lines.
TEST(EntryDigests, ReadsWholeRecordsOrNone) {
  const std::string d = kDigest;
  const std::vector<std::pair<std::string, RecordCase>> table = {
      {"", {true, ""}},
      {"setup*" + d + "*setup.mtw\r\ndata*" + d + "*%componentdir%\\a*b.txt\r\n", {false, "line 2 is not"}},
      {"setup*" + d + "*setup.mtw\r\nDATA*" + d + "*%componentdir%\\a.txt\r\n", {true, ""}},
      {"setup*" + d + "*setup.mtw", {false, "line 1 has no CR LF"}},
      {"data*" + d + "*\r\n", {false, "line 1 is not"}},
      {"data*" + std::string(64, 'A') + "*x\r\n", {false, "line 1 is not"}},
      {"data*" + d.substr(1) + "*x\r\n", {false, "line 1 is not"}},
      {"other*" + d + "*x\r\n", {false, "line 1 is not"}},
      {"data " + d + " x\r\n", {false, "line 1 is not"}},
      {"data*" + d + "*x\r\ndata*" + std::string(64, 'b') + "*X\r\n", {false, "line 2 gives \"X\" a second digest"}},
      {"data*" + d + "*x\r\ndata*" + d + "*x\r\n", {true, ""}},
  };
  for (const auto& [text, c] : table) {
    SCOPED_TRACE(text);
    std::string problem;
    std::optional<EntryDigests> record = EntryDigests::parse(text, problem);
    EXPECT_EQ(record.has_value(), c.ok) << problem;
    if (!c.ok) {
      EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
    }
  }
}

TEST(EntryDigests, LooksUpByTheIndexFileAndIgnoresCase) {
  EntryDigests record;
  record.add("setup", "unmtw32.ex_", kDigest);
  record.add("data", "%componentdir%\\App.exe", std::string(64, 'b'));
  // The index file's name, without its folder and in any case, selects the group of lines:
  // Setup.idx uses "setup" and Data.idx uses "data". Another name or extension gives null, so the
  // pointer is asserted before the lines below dereference it.
  ASSERT_NE(record.forEntry("C:\\Temp\\_qdstub\\Setup.idx", "UNMTW32.EX_"), nullptr);
  EXPECT_EQ(*record.forEntry("setup.idx", "unmtw32.ex_"), kDigest);
  EXPECT_EQ(*record.forEntry("/tmp/x/DATA.IDX", "%COMPONENTDIR%\\app.EXE"), std::string(64, 'b'));
  EXPECT_EQ(record.forEntry("Data.idx", "unmtw32.ex_"), nullptr);
  EXPECT_EQ(record.forEntry("Other.idx", "unmtw32.ex_"), nullptr);
  EXPECT_EQ(record.forEntry("setup.iyz", "unmtw32.ex_"), nullptr);
  // What is written reads back the same.
  std::string problem;
  std::optional<EntryDigests> again = EntryDigests::parse(record.text(), problem);
  ASSERT_TRUE(again) << problem;
  EXPECT_EQ(again->text(), record.text());
}

}  // namespace
}  // namespace tw
