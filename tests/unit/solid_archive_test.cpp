// Solid archives: liblzma's encoder (twpack) and the LZMA SDK's decoder (every reader) held
// against each other and against liblzma's own decoder, the block reader's answers to
// damaged blocks, and whole archives through the extractor and the verifier.
#include <gtest/gtest.h>
#include <lzma.h>

#include <cstdint>
#include <random>

#include "build_solid_archive.h"
#include "package/archive_extract.h"
#include "package/archive_format.h"
#include "package/archive_index.h"
#include "package/archive_verify.h"
#include "package/entry_decoder.h"
#include "support/temp_folder.h"
#include "util/file_io.h"

namespace tw {
namespace {

using test::readFile;
using test::TempFolder;
using test::writeFile;

std::string randomBytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(rng());
  return s;
}

// Text-like bytes with some noise, so that LZMA2 finds matches and literals both.
std::string textLike(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i % 11 == 0 ? rng() : 'a' + (i / 3) % 17);
  return s;
}

class StringInput : public ByteInput {
 public:
  explicit StringInput(std::string s) : s_(std::move(s)) {}
  size_t read(void* buffer, size_t n) override {
    n = std::min(n, s_.size() - at_);
    std::copy_n(s_.data() + at_, n, static_cast<char*>(buffer));
    at_ += n;
    return n;
  }

 private:
  std::string s_;
  size_t at_ = 0;
};

class StringOutput : public ByteOutput {
 public:
  void write(const void* data, size_t n) override { s.append(static_cast<const char*>(data), n); }
  std::string s;
};

IndexEntry solidEntry(uint32_t skip, int32_t size, int32_t stored) {
  IndexEntry e;
  e.name = "e";
  e.archive = "Data.iyz";
  e.codec = Codec::Lzma2;
  e.skip = skip;
  e.size = size;
  e.storedSize = stored;
  return e;
}

ChunkWalk decode(const std::string& stored, const IndexEntry& e, std::string& out) {
  StringInput in(stored);
  StringOutput o;
  ChunkWalk walk = makeSolidDecoder()->decode(in, stored.size(), e, o, {}, std::string());
  out = o.s;
  return walk;
}

// liblzma's own raw decoder over a block's stream: the stream is standard LZMA2.
std::string liblzmaDecode(const std::string& block, size_t size) {
  SolidBlockHeader h = decodeSolidBlockHeader(reinterpret_cast<const unsigned char*>(block.data()));
  lzma_filter filters[2] = {{LZMA_FILTER_LZMA2, nullptr}, {LZMA_VLI_UNKNOWN, nullptr}};
  EXPECT_EQ(lzma_properties_decode(&filters[0], nullptr, &h.dictionaryProperty, 1), LZMA_OK);
  std::string out(size, '\0');
  size_t inPos = 0, outPos = 0;
  EXPECT_EQ(lzma_raw_buffer_decode(filters, nullptr, reinterpret_cast<const uint8_t*>(block.data()) + kSolidBlockHeaderSize,
                                   &inPos, block.size() - kSolidBlockHeaderSize, reinterpret_cast<uint8_t*>(&out[0]),
                                   &outPos, out.size()),
            LZMA_OK);
  free(filters[0].options);
  EXPECT_EQ(inPos, block.size() - kSolidBlockHeaderSize);
  out.resize(outPos);
  return out;
}

TEST(SolidBlockTest, EncoderAndDecoderAgree) {
  struct Case {
    const char* what;
    std::string data;
  };
  const Case cases[] = {
      {"one byte", "x"},
      {"two bytes", "xy"},
      {"text", textLike(100000, 1)},
      {"noise, stored as LZMA2's uncompressed chunks", randomBytes(70000, 2)},
      {"more than one LZMA2 chunk of each kind", textLike(2500000, 3) + randomBytes(300000, 4)},
      {"all zeros", std::string(1 << 20, '\0')},
  };
  for (const Case& c : cases) {
    for (int level : {0, 1, 6, 9})
    for (twpack::BlockContent content : {twpack::BlockContent::Other, twpack::BlockContent::Code}) {
      SCOPED_TRACE(std::string(c.what) + " at level " + std::to_string(level) +
                   (content == twpack::BlockContent::Code ? ", as code" : ""));
      std::string block = twpack::compressSolidBlock(c.data, level, content);
      ASSERT_GE(block.size(), kSolidBlockHeaderSize);
      SolidBlockHeader h = decodeSolidBlockHeader(reinterpret_cast<const unsigned char*>(block.data()));
      EXPECT_EQ(h.uncompressedSize, c.data.size());
      EXPECT_EQ(h.storedLength, block.size() - kSolidBlockHeaderSize);
      EXPECT_LE(h.storedLength, maxSolidStoredLength(c.data.size()));
      EXPECT_EQ(liblzmaDecode(block, c.data.size()), c.data);
      std::string out;
      ChunkWalk walk = decode(block, solidEntry(0, static_cast<int32_t>(c.data.size()), static_cast<int32_t>(block.size())), out);
      EXPECT_FALSE(walk.damaged) << walk.problem;
      EXPECT_EQ(out, c.data);
      // A part from the middle: the bytes before it are decoded and dropped.
      if (c.data.size() > 10) {
        walk = decode(block, solidEntry(3, 5, static_cast<int32_t>(block.size())), out);
        EXPECT_FALSE(walk.damaged) << walk.problem;
        EXPECT_EQ(out, c.data.substr(3, 5));
      }
    }
  }
  EXPECT_THROW(twpack::compressSolidBlock("", 9), std::invalid_argument);
  EXPECT_THROW(twpack::compressSolidBlock("x", 10), std::invalid_argument);
}

TEST(SolidBlockTest, DamagedBlocksAreNamed) {
  const std::string data = textLike(50000, 5);
  const std::string good = twpack::compressSolidBlock(data, 6);
  auto with = [&](size_t at, unsigned char v) {
    std::string b = good;
    b[at] = static_cast<char>(v);
    return b;
  };
  auto header = [&](uint32_t u, uint32_t l) {
    std::string b = good;
    SolidBlockHeader h = decodeSolidBlockHeader(reinterpret_cast<const unsigned char*>(b.data()));
    h.uncompressedSize = u;
    h.storedLength = l;
    encodeSolidBlockHeader(h, reinterpret_cast<unsigned char*>(&b[0]));
    return b;
  };
  const uint32_t l = static_cast<uint32_t>(good.size() - kSolidBlockHeaderSize);
  struct Case {
    const char* what;
    std::string stored;
    const char* problem;
  };
  const Case cases[] = {
      {"header cut off", good.substr(0, 10), "block 1: its header is cut off"},
      {"stream cut off", good.substr(0, good.size() - 5), "block 1: its length"},
      {"a filter", with(13, 1), "block 1: its header asks for a filter"},
      {"reserved bytes", with(15, 1), "block 1: its header asks for a filter"},
      {"empty block", header(0, l), "block 1: its size 0 is not a block's size"},
      {"too large a block", header(kMaxSolidBlockSize + 1, l), "is not a block's size"},
      // The largest length a header can give, against the largest block: no sum overflows.
      {"a length no data needs", header(kMaxSolidBlockSize, 0xFFFFFFFFu), "is more than its data can need"},
      {"a larger size than the stream's", header(50001, l), "block 1: its stream"},
      {"a smaller size than the stream's", header(49999, l), "block 1: its stream"},
      {"adler", with(8, static_cast<unsigned char>(good[8] ^ 1)), "does not match the Adler-32"},
      {"property byte", with(12, 41), "block 1: its stream is damaged"},
      {"stream bytes", with(kSolidBlockHeaderSize + 40, static_cast<unsigned char>(good[kSolidBlockHeaderSize + 40] ^ 0x55)),
       "block 1:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string out;
    ChunkWalk walk = decode(c.stored, solidEntry(0, 50000, static_cast<int32_t>(c.stored.size())), out);
    EXPECT_TRUE(walk.damaged);
    EXPECT_NE(walk.problem.find(c.problem), std::string::npos) << walk.problem;
  }
  // Bytes behind the end mark, inside the block's length.
  std::string padded = good + "junk";
  SolidBlockHeader h = decodeSolidBlockHeader(reinterpret_cast<const unsigned char*>(padded.data()));
  h.storedLength += 4;
  encodeSolidBlockHeader(h, reinterpret_cast<unsigned char*>(&padded[0]));
  std::string out;
  EXPECT_TRUE(decode(padded, solidEntry(0, 50000, static_cast<int32_t>(padded.size())), out).damaged);
  // An entry that needs more blocks than its stored bytes hold.
  ChunkWalk walk = decode(good, solidEntry(0, 50001, static_cast<int32_t>(good.size())), out);
  EXPECT_TRUE(walk.damaged);
  EXPECT_EQ(walk.problem, "block 2: it is missing");
  EXPECT_EQ(walk.written, 50000u);
}

TEST(SolidIndexLineTest, ReadsBackWhatItWrites) {
  IndexEntry e = solidEntry(4096, 12, 345);
  e.name = "%componentdir%\\a.txt";
  e.offset = 777;
  e.time = -5;
  const std::string line = formatIndexLine(e);
  EXPECT_EQ(line, "%componentdir%\\a.txt*Data.iyz*777:4096*345*12*-5*lzma2\r\n");
  IndexEntry back = parseIndexLine(line.substr(0, line.size() - 2));
  EXPECT_EQ(back.codec, Codec::Lzma2);
  EXPECT_EQ(back.offset, 777);
  EXPECT_EQ(back.skip, 4096u);
  EXPECT_EQ(back.storedSize, 345);
  EXPECT_EQ(back.size, 12);
  EXPECT_EQ(back.time, -5);
  // A chunked line keeps its old reading, whatever follows its time stamp.
  IndexEntry chunked = parseIndexLine("a*Data.iyz*1*2*3*4*lzma2");
  EXPECT_EQ(chunked.codec, Codec::Deflate);
  EXPECT_EQ(chunked.time, 0);
  EXPECT_EQ(formatIndexLine(parseIndexLine("a*Data.iyz*1*2*3*4")), "a*Data.iyz*1*2*3*4\r\n");
  EXPECT_THROW(parseIndexLine("a*Data.iyz*1:2*2*3*4*zstd"), IndexFormatError);
  EXPECT_THROW(parseIndexLine("a*Data.iyz*1:2*2*3*4"), IndexFormatError);
  EXPECT_THROW(parseIndexLine("a*Data.iyz*1:-2*2*3*4*lzma2"), IndexFormatError);
  EXPECT_THROW(parseIndexLine("a*Data.iyz*1:x*2*3*4*lzma2"), IndexFormatError);
}

class SolidArchiveTest : public ::testing::Test {
 protected:
  struct File_ {
    std::string name;
    std::string data;
    size_t group;
  };

  void write(const std::vector<File_>& files, uint32_t blockLimit, unsigned jobs = 3, uint32_t loneLimit = UINT32_MAX) {
    std::vector<twpack::SolidInput> inputs;
    for (size_t i = 0; i < files.size(); ++i) {
      std::string source = dir / ("in" + std::to_string(i));
      writeFile(source, files[i].data);
      inputs.push_back(twpack::SolidInput{files[i].name, source, files[i].data.size(), 0x30000000u, files[i].group});
    }
    archive = twpack::writeSolidArchive(inputs, dir / "Data.idx", dir / "Data.iyz", 6, jobs, blockLimit, loneLimit, {}, {});
  }

  ExtractResult extract(const std::string& name) {
    deleteFile(dir / "out.bin");
    int32_t done = 0;
    ExtractResult r = x.ExtractArchiveEntry(dir / "Data.idx", dir.path(), name, dir / "scratch.tmp", dir / "out.bin",
                                            false, done, {});
    if (r == ExtractResult::Extracted) {
      EXPECT_EQ(done, x.CurrentEntrySize());
    }
    return r;
  }

  TempFolder dir;
  ArchiveExtractor x;
  twpack::SolidArchive archive;
};

TEST_F(SolidArchiveTest, EveryEntryReadsBackThroughBlocksAndCopies) {
  const std::string big = textLike(10000, 7);
  const std::vector<File_> files = {
      {"a", textLike(300, 8), 0},  {"empty", "", 0},        {"big", big, 0},
      {"b", randomBytes(900, 9), 0}, {"same as big", big, 1}, {"c", "one", 1},
      {"lone", "z", 2},
  };
  for (bool held : {false, true}) {
    SCOPED_TRACE(held ? "index held" : "index not held");
    write(files, 4000);
    if (held) {
      ASSERT_TRUE(x.holdIndex(dir / "Data.idx"));
    }
    for (const File_& f : files) {
      SCOPED_TRACE(f.name);
      ASSERT_EQ(extract(f.name), ExtractResult::Extracted) << x.damage();
      EXPECT_EQ(readFile(dir / "out.bin"), f.data);
      IndexEntry e = *std::find_if(archive.entries.begin(), archive.entries.end(),
                                   [&](const IndexEntry& i) { return i.name == f.name; });
      EXPECT_TRUE(verifyArchiveEntry(dir.path(), e).ok);
    }
    x.releaseIndex();
  }
  // The copy points at big's data; big spans three blocks; the two small groups share one.
  const std::vector<IndexEntry>& e = archive.entries;
  EXPECT_EQ(e[4].offset, e[2].offset);
  EXPECT_EQ(e[4].skip, e[2].skip);
  EXPECT_EQ(e[4].storedSize, e[2].storedSize);
  EXPECT_EQ(archive.blockStarts.size(), 4u);  // a + big (4,000 bytes), big, big + b; c + lone
  EXPECT_EQ(e[2].skip, 300u);
  EXPECT_EQ(e[5].skip, 0u);
  EXPECT_EQ(e[5].offset, static_cast<int32_t>(archive.blockStarts[3]));
  EXPECT_EQ(e[6].offset, e[5].offset);
  EXPECT_EQ(e[6].skip, 3u);
  EXPECT_EQ(e[1].storedSize, 0);
}

// Groups under a quarter of the block limit (1,000 bytes here) share blocks with the small
// groups beside them; a larger group never shares, before or after.
TEST_F(SolidArchiveTest, OnlySmallGroupsShareBlocks) {
  struct Case {
    const char* name;
    std::vector<size_t> groupSizes;
    std::vector<size_t> blockOfGroup;  // where each group's data begins
    size_t blocks;
  };
  const std::vector<Case> cases = {
      {"small ones together", {400, 500, 300}, {0, 0, 0}, 1},
      {"a small one after a large one", {2000, 300}, {0, 1}, 2},
      {"a small one before a large one", {300, 2000}, {0, 1}, 2},
      {"small ones around a large one", {300, 300, 2000, 300, 300}, {0, 0, 1, 2, 2}, 3},
      {"just under a quarter", {999, 999}, {0, 0}, 1},
      {"a quarter is large", {1000, 999}, {0, 1}, 2},
      {"small ones fill a block and go on in the next", {900, 900, 900, 900, 900, 900}, {0, 0, 0, 0, 0, 1}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<File_> files;
    for (size_t g = 0; g < c.groupSizes.size(); ++g)
      files.push_back({"g" + std::to_string(g), textLike(c.groupSizes[g], static_cast<int>(g)), g});
    write(files, 4000);
    EXPECT_EQ(archive.blockStarts.size(), c.blocks);
    for (size_t g = 0; g < files.size(); ++g) {
      SCOPED_TRACE(files[g].name);
      EXPECT_EQ(archive.entries[g].offset, static_cast<int32_t>(archive.blockStarts[c.blockOfGroup[g]]));
      ASSERT_EQ(extract(files[g].name), ExtractResult::Extracted) << x.damage();
      EXPECT_EQ(readFile(dir / "out.bin"), files[g].data);
    }
  }
}

// An entry of the lone limit (1,000 bytes here) or more fills blocks of its own of at most
// that; the entries after it may join its last block, up to the block limit.
TEST_F(SolidArchiveTest, LargeEntriesFillBlocksOfTheirOwn) {
  struct Case {
    const char* name;
    std::vector<size_t> sizes;    // entries of one group
    std::vector<size_t> blockOf;  // where each entry's data begins
    std::vector<uint32_t> skips;
    size_t blocks;
  };
  const std::vector<Case> cases = {
      {"small, large, small", {300, 2500, 200}, {0, 1, 3}, {0, 0, 500}, 4},
      {"one that fills its blocks whole, then a small one", {2000, 100}, {0, 1}, {0, 1000}, 2},
      {"the lone limit itself is large", {100, 1000}, {0, 1}, {0, 0}, 2},
      {"just under it shares", {100, 999}, {0, 0}, {0, 100}, 1},
      {"two large ones in a row", {1500, 1500}, {0, 2}, {0, 0}, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<File_> files;
    for (size_t i = 0; i < c.sizes.size(); ++i)
      files.push_back({"e" + std::to_string(i), textLike(c.sizes[i], static_cast<uint32_t>(i)), 0});
    write(files, 4000, 3, 1000);
    EXPECT_EQ(archive.blockStarts.size(), c.blocks);
    for (size_t i = 0; i < files.size(); ++i) {
      SCOPED_TRACE(files[i].name);
      EXPECT_EQ(archive.entries[i].offset, static_cast<int32_t>(archive.blockStarts[c.blockOf[i]]));
      EXPECT_EQ(archive.entries[i].skip, c.skips[i]);
      ASSERT_EQ(extract(files[i].name), ExtractResult::Extracted) << x.damage();
      EXPECT_EQ(readFile(dir / "out.bin"), files[i].data);
    }
  }
}

// A PE file's first bytes: an MZ header whose e_lfanew leads to the signature, then text.
std::string peLike(size_t n, uint32_t seed, bool signature = true) {
  std::string s = textLike(n, seed);
  s.replace(0, 2, "MZ");
  s.replace(0x3C, 4, std::string("\x80\0\0\0", 4));
  s.replace(0x80, 4, signature ? std::string("PE\0\0", 4) : std::string("NE\0\0", 4));
  return s;
}

// The properties byte of a block's first LZMA2 chunk: (pb * 5 + lp) * 9 + lc.
int firstChunkProperties(const std::string& data, uint64_t blockStart) {
  const size_t control = static_cast<size_t>(blockStart) + kSolidBlockHeaderSize;
  EXPECT_GE(static_cast<unsigned char>(data[control]), 0xE0u) << "not a compressed chunk with properties";
  return static_cast<unsigned char>(data[control + 5]);
}

// Blocks that are at least half PE files are encoded with lc=1 pb=0, the others with xz's
// lc=3 pb=2; the reader takes either from the stream.
TEST_F(SolidArchiveTest, BlocksOfPeFilesAreEncodedForCode) {
  const int code = 1, other = (2 * 5 + 0) * 9 + 3;
  struct Case {
    const char* name;
    std::vector<File_> files;
    std::vector<int> properties;  // of each block
  };
  const std::vector<Case> cases = {
      {"mostly PE", {{"pe", peLike(2000, 1), 0}, {"text", textLike(1900, 2), 0}}, {code}},
      {"mostly text", {{"pe", peLike(1000, 1), 0}, {"text", textLike(2000, 2), 0}}, {other}},
      {"MZ without a PE signature", {{"mz", peLike(3000, 1, false), 0}}, {other}},
      {"a PE file's second block", {{"text", textLike(3000, 2), 0}, {"pe", peLike(6000, 1), 0}}, {other, code, code}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write(c.files, 4000);
    const std::string data = readFile(dir / "Data.iyz");
    ASSERT_EQ(archive.blockStarts.size(), c.properties.size());
    for (size_t b = 0; b < c.properties.size(); ++b) EXPECT_EQ(firstChunkProperties(data, archive.blockStarts[b]), c.properties[b]) << "block " << b;
    for (const File_& f : c.files) {
      ASSERT_EQ(extract(f.name), ExtractResult::Extracted) << x.damage();
      EXPECT_EQ(readFile(dir / "out.bin"), f.data);
    }
  }
}

TEST_F(SolidArchiveTest, TheBytesDoNotDependOnTheJobs) {
  std::vector<File_> files;
  for (int i = 0; i < 12; ++i) files.push_back({"f" + std::to_string(i), textLike(3000 + 700 * i, i), size_t(i / 5)});
  for (uint32_t lone : {UINT32_MAX, 4000u}) {
    SCOPED_TRACE("lone limit " + std::to_string(lone));
    write(files, 5000, 1, lone);
    const std::string index = readFile(dir / "Data.idx"), data = readFile(dir / "Data.iyz");
    for (unsigned jobs : {2u, 7u}) {
      write(files, 5000, jobs, lone);
      EXPECT_EQ(readFile(dir / "Data.idx"), index);
      EXPECT_EQ(readFile(dir / "Data.iyz"), data);
    }
  }
}

TEST_F(SolidArchiveTest, ADamagedBlockDamagesOnlyTheEntriesThatNeedIt) {
  const std::vector<File_> files = {
      {"first", textLike(3000, 1), 0}, {"spans", textLike(3000, 2), 0}, {"after", textLike(100, 3), 0}};
  write(files, 4000);
  ASSERT_EQ(archive.blockStarts.size(), 2u);
  std::string data = readFile(dir / "Data.iyz");
  size_t inSecond = archive.blockStarts[1] + kSolidBlockHeaderSize + 20;
  data[inSecond] = static_cast<char>(data[inSecond] ^ 0x5A);
  writeFile(dir / "Data.iyz", data);
  ASSERT_TRUE(x.holdIndex(dir / "Data.idx"));
  EXPECT_EQ(extract("first"), ExtractResult::Extracted);
  EXPECT_EQ(readFile(dir / "out.bin"), files[0].data);
  EXPECT_EQ(extract("spans"), ExtractResult::Damaged);
  EXPECT_EQ(x.damage().rfind("block 2: ", 0), 0u) << x.damage();
  // The target keeps what the sound block gave it, as with a damaged chunk.
  EXPECT_EQ(readFile(dir / "out.bin"), files[1].data.substr(0, 1000));
  EXPECT_EQ(extract("after"), ExtractResult::Damaged);
}

TEST_F(SolidArchiveTest, AFileThatShrankIsNamed) {
  write({{"a", textLike(100, 1), 0}}, 4000);
  std::vector<twpack::SolidInput> inputs = {{"a", dir / "in0", 200, 0, 0}};
  try {
    twpack::writeSolidArchive(inputs, dir / "Data.idx", dir / "Data.iyz", 6, 1, 4000, 4000, {}, {});
    FAIL() << "no error";
  } catch (const std::exception& e) {
    EXPECT_NE(std::string(e.what()).find(dir / "in0"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace tw
