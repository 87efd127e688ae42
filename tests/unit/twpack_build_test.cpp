// The pieces of "twpack build" that decide bytes: Disksize notation, the sizes written into
// the packaged script, the cut into disk volumes, the output name, and the parallel pipeline.
#include <gtest/gtest.h>

#include <zlib.h>

#include "build_chunk_compressor.h"
#include "build_chunk_pipeline.h"
#include "build_disk_split.h"
#include "build_error.h"
#include "build_options.h"
#include "build_project.h"
#include "build_script_sizes.h"
#include "package_in_place.h"
#include "package/archive_format.h"
#include "package/archive_index.h"
#include "package/archive_verify.h"
#include "package/archive_volume.h"
#include "package/archive_writer.h"
#include "package/package_writer.h"
#include "support/temp_folder.h"
#include "util/executable_path.h"
#include "util/path.h"
#include "util/sha256.h"

namespace tw::twpack {
namespace {

using test::readFile;
using test::TempFolder;
using test::writeFile;

// Bare numbers are bytes, K is 1024 and M is 1048576, in either case: 0.5K is 512 and 1.5M is
// 1572864. 1.44M stands apart: it gives 1457664, not the 1509949 of that rule. A fraction needs a
// unit, and signs, blanks, a point with no digits behind it and units such as KB are refused.
TEST(DiskSizeTest, ReadsBytesKilobytesAndMegabytes) {
  struct Case {
    const char* text;
    uint64_t bytes;  // 0: not a size
  } cases[] = {
      {"1457664", 1457664}, {"1.44M", 1457664}, {"1.44m", 1457664}, {"100K", 102400},  {"100k", 102400},
      {"2M", 2097152},      {"1.5M", 1572864},  {"0.5K", 512},      {"1", 1},          {"0", 0},
      {"", 0},              {"K", 0},           {"abc", 0},         {"1.5", 0},        {"-1", 0},
      {"10KB", 0},          {"1.M", 0},         {" 10K", 0},        {"1.44", 0},
  };
  for (const Case& c : cases) {
    std::optional<uint64_t> got = parseDiskSize(c.text);
    // A zero in the table demands an empty result, so the text 0 is refused like garbage. The
    // failure message may use *got because gtest evaluates it only when the check fails, and then
    // got holds a value.
    if (c.bytes)
      EXPECT_EQ(got, std::optional<uint64_t>(c.bytes)) << c.text;
    else
      EXPECT_FALSE(got) << c.text << " read as " << *got;
  }
}

TEST(BuildOptionsTest, ReadsEveryOptionAndRefusesMistakes) {
  std::string error;
  std::optional<BuildOptions> o = parseBuildOptions(
      {"s.mtw", "-o", "out.exe", "--stub", "st.exe", "--uninstaller", "u.exe", "--level", "3", "--jobs", "4"}, error);
  ASSERT_TRUE(o) << error;
  EXPECT_EQ(o->script, "s.mtw");
  EXPECT_EQ(o->output, "out.exe");
  EXPECT_EQ(o->stub, "st.exe");
  EXPECT_EQ(o->uninstaller, "u.exe");
  EXPECT_EQ(o->level, 3);
  EXPECT_EQ(o->jobs, 4u);

  // In turn: no script, two scripts, a level above the range, no jobs, an option without its
  // value, an unknown option.
  const std::vector<std::vector<std::string>> bad = {
      {}, {"a.mtw", "b.mtw"}, {"a.mtw", "--level", "13"}, {"a.mtw", "--jobs", "0"}, {"a.mtw", "-o"}, {"a.mtw", "--fast"}};
  for (const auto& args : bad) {
    // Emptied first, so that the message of the case before cannot pass for this one's.
    error.clear();
    EXPECT_FALSE(parseBuildOptions(args, error));
    EXPECT_FALSE(error.empty());
  }
}

// Only SingleExe adds .exe. Characters that a Windows file name cannot hold become one underscore
// each while inner blanks stay, so "A: B" gives "A_ B"; dots and blanks at the end are dropped,
// and an empty name becomes "package".
TEST(OutputNameTest, FollowsAppnameAndIsNeverPlainSetupExe) {
  EXPECT_EQ(defaultOutputName("Hello", PackageLayout::SingleExe), "Hello-setup.exe");
  EXPECT_EQ(defaultOutputName("Hello", PackageLayout::Loose), "Hello-setup");
  EXPECT_EQ(defaultOutputName("setup", PackageLayout::SingleExe), "setup-setup.exe");
  EXPECT_EQ(defaultOutputName("", PackageLayout::SingleExe), "package-setup.exe");
  EXPECT_EQ(defaultOutputName("A: B/C\\D?", PackageLayout::SingleExe), "A_ B_C_D_-setup.exe");
  EXPECT_EQ(defaultOutputName("Tool. ", PackageLayout::MultiDisk), "Tool-setup");
}

// Parses and rewrites the same text, so the script and the text handed on always match. The
// warnings replace what the caller's vector held; a null pointer drops them.
std::string sized(const std::string& text, const std::vector<ComponentSize>& sizes, std::vector<std::string>* warnings = nullptr) {
  std::vector<std::string> w;
  std::string out = scriptWithSizes(text, SetupScript::parse(text), sizes, "s.mtw", w);
  if (warnings) *warnings = w;
  return out;
}

// A Size that differs is replaced with one warning, and an empty Size= counts as different; an
// equal or absent one gives none. A new line goes behind the section's last key and before blank
// lines. Where the text ends without a line end, one is put before the new line and none after it.
TEST(ScriptSizesTest, ReplacesOrAddsSizeAndKeepsEveryOtherByte) {
  struct Case {
    const char* name;
    std::string in;
    // Section names match without regard to case, so A and a are one section, edited and warned
    // about once. Where a key or a section is repeated, only the first is changed.
    std::vector<ComponentSize> sizes;
    std::string out;
    size_t warnings;
  } cases[] = {
      {"replaced in place, key spelling kept", "[A]\r\nsize=5\r\nx=1\r\n", {{"A", 7}}, "[A]\r\nsize=7\r\nx=1\r\n", 1},
      {"same value, no warning", "[A]\r\nSize=7\r\n", {{"A", 7}}, "[A]\r\nSize=7\r\n", 0},
      {"added after the last key line", "[A]\r\nx=1\r\n\r\n[B]\r\n", {{"A", 3}}, "[A]\r\nx=1\r\nSize=3\r\n\r\n[B]\r\n", 0},
      {"added to an empty section", "[A]\r\n[B]\r\n", {{"B", 0}}, "[A]\r\n[B]\r\nSize=0\r\n", 0},
      {"last line without a line end", "[A]\r\nx=1", {{"A", 9}}, "[A]\r\nx=1\r\nSize=9", 0},
      {"LF line ends are kept", "[A]\nx=1\nSize=\n", {{"A", 2}}, "[A]\nx=1\nSize=2\n", 1},
      {"first of two Size lines", "[A]\r\nSize=1\r\nSize=2\r\n", {{"A", 4}}, "[A]\r\nSize=4\r\nSize=2\r\n", 1},
      {"section named twice, edited once", "[A]\r\nSize=1\r\n", {{"A", 4}, {"a", 4}}, "[A]\r\nSize=4\r\n", 1},
      {"missing section, nothing changed", "[A]\r\n", {{"B", 4}}, "[A]\r\n", 0},
      {"first of two same-named sections", "[A]\r\nx=1\r\n[A]\r\ny=2\r\n", {{"A", 5}},
       "[A]\r\nx=1\r\nSize=5\r\n[A]\r\ny=2\r\n", 0},
  };
  for (const Case& c : cases) {
    std::vector<std::string> w;
    EXPECT_EQ(sized(c.in, c.sizes, &w), c.out) << c.name;
    EXPECT_EQ(w.size(), c.warnings) << c.name;
  }
}

TEST(ScriptSizesTest, WarningNamesTheLine) {
  std::vector<std::string> w;
  sized("[General]\r\n[Docs]\r\nDesc=d\r\nSize=12\r\n", {{"Docs", 34}}, &w);
  ASSERT_EQ(w.size(), 1u);
  EXPECT_NE(w[0].find("s.mtw:4:"), std::string::npos) << w[0];
  EXPECT_NE(w[0].find("34"), std::string::npos) << w[0];
}

// The fields not set here keep their defaults, which show up as the closing *0*0 of an index line.
IndexEntry entryAt(int32_t offset, int32_t stored) {
  IndexEntry e;
  e.name = "e";
  e.offset = offset;
  e.storedSize = stored;
  return e;
}

TEST(DiskSplitTest, CutsTheStreamAndPlacesEveryEntry) {
  // Stream of 250 bytes; Disk1 takes 40, the others 100.
  std::vector<IndexEntry> entries = {entryAt(0, 10), entryAt(10, 30), entryAt(40, 0), entryAt(40, 150),
                                     entryAt(190, 60), entryAt(250, 0)};
  // The volumes cover 0 to 40, 40 to 140, 140 to 240 and 240 to 250 of the stream. The entry of
  // 150 bytes at 40 starts volume 1 and runs on into volume 2.
  DiskSplit split = splitIntoDisks(entries, 250, 40, 100);
  EXPECT_EQ(split.volumeSizes, (std::vector<uint64_t>{40, 100, 100, 10}));
  // An entry that starts where a volume ends starts in the next; an empty one at the very
  // end lies at the end of the last volume, a file that exists.
  EXPECT_EQ(split.entryVolume, (std::vector<size_t>{0, 0, 1, 1, 2, 3}));
  // Offsets count from the start of the entry's own volume: 190 - 140 = 50, and 250 - 240 = 10 for
  // the empty entry at the end.
  EXPECT_EQ(split.entryOffset, (std::vector<uint64_t>{0, 10, 0, 0, 50, 10}));
  std::string index = dataIndexText(entries, split, "Data.iyz");
  EXPECT_EQ(index.substr(0, index.find("\r\n")), "e*Data.iyz*0*10*0*0");
  // Only the volume where an entry starts is named. Volume 2 has just 50 bytes left after offset
  // 50, so the last 10 of these 60 are found by reading on into the next.
  EXPECT_NE(index.find("e*Data.i02*50*60*0*0\r\n"), std::string::npos);
  // The bound is worked out without the split, so it must hold wherever the cuts fall.
  EXPECT_LE(index.size(), dataIndexSizeBound(entries, 100));
}

TEST(DiskSplitTest, FirstDiskWithoutRoomAndTooManyDisks) {
  // A first disk without room still counts as a volume of 0 bytes, so the entry begins in volume 1
  // and not in volume 0.
  DiskSplit split = splitIntoDisks({entryAt(0, 5)}, 5, 0, 100);
  EXPECT_EQ(split.volumeSizes, (std::vector<uint64_t>{0, 5}));
  EXPECT_EQ(split.entryVolume, (std::vector<size_t>{1}));
  // 990 bytes in volumes of 10 make 99, the most allowed; one byte more would need a hundredth.
  EXPECT_NO_THROW(splitIntoDisks({}, 99 * 10, 10, 10));
  EXPECT_THROW(splitIntoDisks({}, 99 * 10 + 1, 10, 10), BuildError);
}

std::vector<IndexEntry> packWithJobs(const TempFolder& dir, const std::vector<PipelineInput>& inputs, unsigned jobs,
                                     const std::string& name, std::vector<uint64_t>& lengths) {
  ArchiveWriterOptions options;
  // Each run names its own data file, so that two runs can lie in one folder and be compared.
  options.dataFileName = name + ".iyz";
  ArchiveWriter writer(dir / (name + ".idx"), dir.path(), options);
  // The callback never asks for a stop, so the run goes to its end. lengths receives the
  // uncompressed size of each input, in input order.
  lengths = ChunkPipeline(jobs, 6).run(inputs, writer, nullptr, [] { return false; });
  writer.finish();
  return writer.entries();
}

TEST(ChunkPipelineTest, SameBytesForAnyNumberOfJobs) {
  TempFolder dir;
  std::vector<PipelineInput> inputs;
  // Empty, tiny, exactly 128 KiB, one byte more and several times that: work of uneven length,
  // which threads may finish in another order than it was given out.
  const size_t sizes[] = {0, 1, 131072, 131073, 400000, 7};
  for (size_t i = 0; i < std::size(sizes); ++i) {
    std::string bytes;
    // The pattern repeats after 251 bytes, and i shifts it so that the inputs differ. 131072 is
    // 522 * 251 + 50, so successive stretches of 128 KiB differ as well and swapped ones would
    // show.
    for (size_t k = 0; k < sizes[i]; ++k) bytes += static_cast<char>((k * 7919 + i) % 251);
    std::string path = dir / ("in" + std::to_string(i));
    writeFile(path, bytes);
    inputs.push_back({"%componentdir%\\f" + std::to_string(i), path, static_cast<uint32_t>(i)});
  }
  std::vector<uint64_t> lengths;
  std::vector<IndexEntry> one = packWithJobs(dir, inputs, 1, "one", lengths);
  EXPECT_EQ(lengths, (std::vector<uint64_t>(std::begin(sizes), std::end(sizes))));
  std::vector<IndexEntry> many = packWithJobs(dir, inputs, 8, "many", lengths);
  ASSERT_EQ(one.size(), inputs.size());
  for (size_t i = 0; i < one.size(); ++i) {
    EXPECT_EQ(one[i].name, inputs[i].name);
    EXPECT_EQ(one[i].size, static_cast<int32_t>(sizes[i]));
    EXPECT_EQ(one[i].offset, many[i].offset);
    EXPECT_EQ(one[i].storedSize, many[i].storedSize);
  }
  // An empty file adds nothing to the data file, not even a chunk header.
  EXPECT_EQ(one[0].storedSize, 0);
  // Equal offsets and sizes alone would miss chunks whose contents were swapped.
  EXPECT_EQ(readFile(dir / "one.iyz"), readFile(dir / "many.iyz"));
}

TEST(ChunkPipelineTest, AnUnreadableFileOrAnInterruptStopsEveryThread) {
  TempFolder dir;
  writeFile(dir / "a", std::string(300000, 'a'));
  // The missing file stands between two good ones, so it fails while other threads may be at work.
  // The error has to reach the caller of run, whichever thread met it.
  std::vector<PipelineInput> inputs = {{"a", dir / "a", 0}, {"gone", dir / "gone", 0}, {"a2", dir / "a", 0}};
  ArchiveWriter writer(dir / "x.idx", dir.path());
  EXPECT_THROW(ChunkPipeline(4, 1).run(inputs, writer, nullptr, [] { return false; }), IoError);

  // A fresh writer with its own file names, since the first was abandoned in the middle of an
  // archive.
  ArchiveWriter second(dir / "y.idx", dir.path(), ArchiveWriterOptions{"y.iyz"});
  int calls = 0;
  // The first question is answered with no and later ones with yes, so the run has to ask at least
  // twice and gets stopped after it has begun.
  EXPECT_THROW(ChunkPipeline(4, 1).run({inputs[0]}, second, nullptr, [&] { return ++calls > 1; }), BuildInterrupted);
}

// Unpacks one chunk with plain zlib and checks its header on the way. The chunk must hold a whole
// header, which is decoded before the length is compared. The checks are EXPECT because gtest's
// ASSERT cannot be used in a function that returns a value.
std::string inflated(const std::string& chunk) {
  ChunkHeader h = decodeChunkHeader(reinterpret_cast<const unsigned char*>(chunk.data()));
  EXPECT_EQ(chunk.size(), kChunkHeaderSize + h.storedLength);
  std::string out(h.uncompressedSize, '\0');
  // Goes in as the room in out and comes back as the bytes written. A header size that is too
  // small makes uncompress fail; one that is too large shows when n is compared.
  uLongf n = static_cast<uLongf>(out.size());
  int rc = uncompress(reinterpret_cast<Bytef*>(out.data()), &n,
                      reinterpret_cast<const Bytef*>(chunk.data() + kChunkHeaderSize), h.storedLength);
  EXPECT_EQ(rc, Z_OK);
  EXPECT_EQ(n, h.uncompressedSize);
  // The inner call yields Adler-32's starting value, 1. The sum covers the uncompressed bytes.
  EXPECT_EQ(h.adler, adler32(adler32(0, Z_NULL, 0), reinterpret_cast<const Bytef*>(out.data()), static_cast<uInt>(n)));
  return out;
}

TEST(ChunkCompressorTest, NeverLargerThanPlainDeflateAndAlwaysInflatable) {
  std::string text, noise, runs(kChunkSize, 'x');
  uint32_t seed = 1;
  // The fixed seed and the wrap at 32 bits give the same pieces on each run. The callers take the
  // high bits, because the low bits of such a generator repeat after short cycles.
  auto next = [&] { return seed = seed * 1103515245u + 12345u; };
  const char* words[] = {"tide ", "wright ", "setup ", "package ", "chunk ", "entry.\r\n"};
  while (text.size() < kChunkSize) text += words[(next() >> 16) % 6];
  // The last word can overshoot, so the text is cut to a full chunk, the largest piece compress
  // accepts.
  text.resize(kChunkSize);
  for (size_t i = 0; i < 100000; ++i) noise += static_cast<char>(next() >> 24);
  // One compressor serves all the pieces, so state left over from one call would spoil the next.
  ChunkCompressor compressor(kDefaultLevel);
  for (const std::string* piece : {&text, &noise, &runs}) {
    std::string chunk;
    compressor.compress(*piece, chunk);
    EXPECT_EQ(inflated(chunk), *piece);
    // The limit holds for noise too, where there is next to nothing to gain.
    EXPECT_LE(chunk.size(), compressChunk(*piece, 9).size());
  }
  std::string empty;
  // Empty input still makes a header and a valid stream that inflates to nothing.
  compressor.compress("", empty);
  EXPECT_EQ(inflated(empty), "");
  // One byte too many is refused, not cut off. The constructor checks the level itself and does
  // not rely on parseBuildOptions having done so.
  EXPECT_THROW(compressor.compress(std::string(kChunkSize + 1, 'a'), empty), std::invalid_argument);
  EXPECT_THROW(ChunkCompressor(13), std::invalid_argument);
  EXPECT_THROW(ChunkCompressor(-1), std::invalid_argument);
}

// An entry whose stored bytes run through several appended volumes is read where it lies, and
// the first volume the package lacks is named.
TEST(PackageInPlaceTest, StoredBytesRunOnThroughTheAppendedVolumes) {
  TempFolder dir;
  std::string big;
  // The product reaches about 2.38 thousand million, more than a 32-bit int holds, hence the
  // 64-bit factor.
  for (int i = 0; i < 300000; ++i) big += static_cast<char>((static_cast<int64_t>(i) * 7919) % 251);
  ArchiveWriterOptions o;
  o.volumeSize = 40000;
  // Without compression big stays at 300000 bytes or more and fills at least seven volumes of
  // 40000; compressed, this repeating pattern would shrink too far to cross them.
  o.compressionLevel = 0;
  ArchiveWriter w(dir / "Data.idx", dir.path(), o);
  w.addBytes("big", big, 0);
  w.addBytes("tail", "the last entry", 0);
  w.finish();
  const std::vector<IndexEntry> entries = w.entries();
  ASSERT_EQ(entries.size(), 2u);
  ASSERT_NE(entries[1].archive, "Data.iyz");  // it begins in a later volume
  writeFile(dir / "stub.exe", "MZ stub");
  // Appends the volumes to the stub in order, up to the first number with no file on disk, and
  // passes over the one named in without. An empty name leaves none out.
  auto package = [&](const std::string& name, const std::string& without) {
    PackageWriter pw(dir / name, dir / "stub.exe");
    for (int k = 0; fileExists(dir / volumeNameAt("Data.iyz", k)); ++k) {
      const std::string volume = volumeNameAt("Data.iyz", k);
      if (volume != without) pw.addFile(volume, dir / volume);
    }
    pw.finish();
    return dir / name;
  };
  struct Case {
    const char* what;
    std::string without;  // the volume left out
    // big runs through Data.i03 and so meets the gap, while tail begins behind it and must still
    // check out. The name comes back in lower case, as the package stores it.
    const char* missing[2];  // what each entry finds missing; "" for none
  } cases[] = {
      {"every volume", "", {"", ""}},
      {"a middle volume left out", "Data.i03", {"data.i03", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    File in = File::open(package("p.exe", c.without), OpenMode::Read);
    Trailer t = readTrailer(in);
    ASSERT_EQ(t.status, TrailerStatus::Found);
    PackageInPlace p(in, t);
    EntryDecoders decoders(true);
    const std::string bytes[2] = {big, "the last entry"};
    for (size_t i = 0; i < entries.size(); ++i) {
      SCOPED_TRACE(entries[i].name);
      std::string problem;
      // Locating an entry needs only the volume where it starts, so this succeeds for big even
      // when a later volume is absent. A null result comes with its reason in problem.
      std::unique_ptr<AppendedVolumesInput> stored = p.stored(entries[i], problem);
      ASSERT_TRUE(stored) << problem;
      Sha256 sha;
      // Reads the entry through to its end or to the gap, and feeds the unpacked bytes to sha,
      // which is compared with the original below.
      EntryCheck check = verifyEntryBytes(*stored, entries[i], decoders, "data.iyz", &sha);
      EXPECT_EQ(stored->missing(), c.missing[i]);
      // Tests the first character, so the empty string means that nothing is missing.
      if (*c.missing[i]) {
        EXPECT_TRUE(check.damaged) << check.problem;
      } else {
        EXPECT_TRUE(check.ok) << check.problem;
        EXPECT_EQ(sha.hexDigest(), sha256Hex(bytes[i]));
      }
    }
  }
  // An index line that places an entry outside its volume, or names one the package lacks.
  File in = File::open(package("p.exe", ""), OpenMode::Read);
  Trailer t = readTrailer(in);
  PackageInPlace p(in, t);
  // Both altered copies are looked up in a package built again with every volume, since the loop
  // left p.exe without Data.i03. A refusal can then come only from the altered line.
  IndexEntry past = entries[1];
  // A volume holds at most 40000 bytes, so this offset lies outside any of them.
  past.offset = 40001;
  IndexEntry foreign = entries[1];
  foreign.archive = "Other.iyz";
  std::string problem;
  EXPECT_FALSE(p.stored(past, problem));
  EXPECT_NE(problem.find("past the end of"), std::string::npos) << problem;
  EXPECT_FALSE(p.stored(foreign, problem));
  EXPECT_NE(problem.find("Other.iyz is not in the package"), std::string::npos) << problem;
}

TEST(ExecutablePathTest, NamesThisTestProgram) {
  std::string self = executablePath();
  ASSERT_FALSE(self.empty());
  EXPECT_TRUE(fileExists(self)) << self;
  // Tied to the name of the test program: renaming the build target means changing this text. A
  // search and not an equality, so an ending such as .exe does no harm.
  EXPECT_NE(fileNameOf(self).find("twpack_build_tests"), std::string::npos) << self;
}

}  // namespace
}  // namespace tw::twpack
