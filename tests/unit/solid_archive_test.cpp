// Solid archives: liblzma's encoder (twpack) and the LZMA SDK's decoder (every reader) held
// against each other and against liblzma's own decoder, the block reader's answers to
// damaged blocks, and whole archives through the extractor and the verifier.
#include <gtest/gtest.h>
#include <lzma.h>

#include <cstdint>
#include <random>
#include <set>

#include "build_solid_archive.h"
#include "package/archive_extract.h"
#include "package/archive_format.h"
#include "package/archive_index.h"
#include "package/archive_verify.h"
#include "package/block_workers.h"
#include "package/entry_decoder.h"
#include "package/lzma_sdk_glue.h"
#include "package/solid_block.h"
#include "support/temp_folder.h"
#include "util/file_io.h"
#include "util/sha256.h"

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

// The decode goes in steps, asking whether to stop after each one.
TEST(SolidBlockTest, ADecodeStopsBetweenSteps) {
  const std::string data = textLike(kTwLzma2Step * 3 + kTwLzma2Step / 2, 11);
  const std::string block = twpack::compressSolidBlock(data, 1);
  const SolidBlockHeader h = decodeSolidBlockHeader(reinterpret_cast<const unsigned char*>(block.data()));
  const auto* stream = reinterpret_cast<const unsigned char*>(block.data()) + kSolidBlockHeaderSize;
  const size_t length = block.size() - kSolidBlockHeaderSize;
  struct Asked {
    int calls = 0;
    int stopAt = 0;  // the call that says stop; 0: none
  };
  auto ask = [](void* p) {
    Asked& a = *static_cast<Asked*>(p);
    return ++a.calls == a.stopAt ? 1 : 0;
  };
  std::vector<unsigned char> out;
  std::string problem;
  Asked never;
  ASSERT_EQ(decodeSolidBlock(h, stream, length, out, problem, ask, &never), BlockDecode::Done) << problem;
  EXPECT_EQ(never.calls, 3);  // after 1, 2 and 3 MiB; the rest ends the stream
  EXPECT_EQ(std::string(out.begin(), out.end()), data);
  Asked second{0, 2};
  EXPECT_EQ(decodeSolidBlock(h, stream, length, out, problem, ask, &second), BlockDecode::Stopped);
  EXPECT_EQ(second.calls, 2);
  // Damage is still found when it lies past a step.
  std::string damaged = block;
  damaged[damaged.size() - 10] = static_cast<char>(damaged[damaged.size() - 10] ^ 0x21);
  EXPECT_EQ(decodeSolidBlock(h, reinterpret_cast<const unsigned char*>(damaged.data()) + kSolidBlockHeaderSize, length,
                             out, problem, ask, &never),
            BlockDecode::Damaged);
}

struct HandedBlock {
  std::string key;
  std::string data;
  std::string block;
};

std::vector<HandedBlock> someBlocks(size_t count) {
  std::vector<HandedBlock> blocks;
  for (size_t i = 0; i < count; ++i) {
    std::string data = textLike(200000 + 30000 * i, static_cast<uint32_t>(40 + i));
    std::string block = twpack::compressSolidBlock(data, 1);
    blocks.push_back({"Data.iyz@" + std::to_string(i), data, block});
  }
  return blocks;
}

void handOver(BlockWorkers& w, const HandedBlock& b, size_t need) {
  const auto* p = reinterpret_cast<const unsigned char*>(b.block.data());
  w.submit(b.key, decodeSolidBlockHeader(p), std::vector<unsigned char>(p + kSolidBlockHeaderSize, p + b.block.size()),
           need);
}

TEST(BlockWorkersTest, BlocksComeBackDecodedInAnyOrderTheyAreTaken) {
  std::vector<HandedBlock> blocks = someBlocks(6);
  // A flipped byte in the fourth block's stream.
  std::string& bad = blocks[3].block;
  bad[kSolidBlockHeaderSize + 100] = static_cast<char>(bad[kSolidBlockHeaderSize + 100] ^ 0x42);
  const std::vector<size_t> orders[] = {{0, 1, 2, 3, 4, 5}, {5, 4, 3, 2, 1, 0}, {2, 0, 5, 3, 1, 4}};
  for (unsigned workers : {0u, 1u, 3u}) {
    for (const std::vector<size_t>& order : orders) {
      SCOPED_TRACE(std::to_string(workers) + " workers, first taken " + std::to_string(order[0]));
      BlockWorkers w(workers, 64u << 20);
      for (size_t i = 0; i < blocks.size(); ++i) handOver(w, blocks[i], i);
      for (size_t i : order) {
        SCOPED_TRACE("block " + std::to_string(i));
        EXPECT_TRUE(w.has(blocks[i].key));
        DecodedBlock got;
        ASSERT_TRUE(w.take(blocks[i].key, got));
        EXPECT_FALSE(w.has(blocks[i].key));
        EXPECT_TRUE(w.takenLast(blocks[i].key));
        if (i == 3) {
          EXPECT_FALSE(got.problem.empty());
          continue;
        }
        EXPECT_EQ(got.problem, "");
        EXPECT_EQ(got.header.uncompressedSize, blocks[i].data.size());
        EXPECT_EQ(std::string(got.data->begin(), got.data->end()), blocks[i].data);
      }
      DecodedBlock none;
      EXPECT_FALSE(w.take("Data.iyz@99", none));
      EXPECT_GT(w.peakBytes(), 0u);
    }
  }
}

// Without workers nothing decodes on its own, so what is held is what was handed over.
TEST(BlockWorkersTest, TheBudgetBoundsWhatIsHeldAndDropsFreeIt) {
  const std::vector<HandedBlock> blocks = someBlocks(3);
  auto bytes = [&](size_t i) {
    const SolidBlockHeader h = decodeSolidBlockHeader(reinterpret_cast<const unsigned char*>(blocks[i].block.data()));
    return uint64_t{h.uncompressedSize} + h.storedLength;
  };
  BlockWorkers w(0, bytes(0) + bytes(1));
  // One block of any size is let in when nothing is held.
  EXPECT_TRUE(w.room(uint64_t{1} << 40));
  handOver(w, blocks[0], 0);
  EXPECT_TRUE(w.room(bytes(1)));
  handOver(w, blocks[1], 1);
  EXPECT_FALSE(w.room(1));
  EXPECT_EQ(w.peakBytes(), bytes(0) + bytes(1));
  w.neededBy(blocks[0].key, 2);
  w.dropBefore(2);  // block 1 goes; block 0 is still needed at position 2
  EXPECT_TRUE(w.has(blocks[0].key));
  EXPECT_FALSE(w.has(blocks[1].key));
  EXPECT_TRUE(w.room(bytes(1)));
  DecodedBlock got;
  EXPECT_FALSE(w.take(blocks[1].key, got));
  ASSERT_TRUE(w.take(blocks[0].key, got));
  EXPECT_EQ(std::string(got.data->begin(), got.data->end()), blocks[0].data);
  EXPECT_TRUE(w.room(uint64_t{1} << 40));
}

// Workers still at their blocks (and blocks no worker began) when the reader goes: they stop
// and are joined, and nothing they held outlives them (the sanitizers see to leaks).
TEST(BlockWorkersTest, GoingAwayWhileWorkersAreBusyStopsAndJoinsThem) {
  const std::string data = textLike(8u << 20, 12);
  const std::string block = twpack::compressSolidBlock(data, 1);
  HandedBlock b{"", data, block};
  for (unsigned workers : {1u, 4u}) {
    SCOPED_TRACE(std::to_string(workers) + " workers");
    auto w = std::make_unique<BlockWorkers>(workers, uint64_t{1} << 30);
    for (int i = 0; i < 6; ++i) {
      b.key = "Data.iyz@" + std::to_string(i);
      handOver(*w, b, static_cast<size_t>(i));
    }
    DecodedBlock first;
    ASSERT_TRUE(w->take("Data.iyz@0", first));
    EXPECT_EQ(first.data->size(), data.size());
    w.reset();
    EXPECT_EQ(w, nullptr);
  }
}

// Hashes of parts of blocks, asked for before the blocks are handed over, taken in any order:
// whoever decoded a block (a worker, or the taker when no worker had begun it), a hash that
// comes back is the SHA-256 of exactly those bytes, and each comes back once; none comes back
// for a part beyond the data, for a damaged block, for another decode's data, or without
// workers. Data let go while a
// worker still hashes from it stays its until it is done (the sanitizers see to that).
TEST(BlockWorkersTest, HashesOfPartsComeBackRightOrNotAtAll) {
  std::vector<HandedBlock> blocks = someBlocks(5);
  std::string& bad = blocks[2].block;
  bad[kSolidBlockHeaderSize + 100] = static_cast<char>(bad[kSolidBlockHeaderSize + 100] ^ 0x42);
  struct Part {
    uint64_t skip, size;
    bool inside;
  };
  auto partsOf = [&](size_t i) {
    const uint64_t d = blocks[i].data.size();
    return std::vector<Part>{{0, 5000, true}, {1234, 70000, true}, {d - 4096, 4096, true}, {d - 100, 4096, false},
                             {0, d, true}};
  };
  const std::vector<size_t> orders[] = {{0, 1, 2, 3, 4}, {4, 3, 2, 1, 0}};
  for (unsigned workers : {0u, 1u, 3u}) {
    for (const std::vector<size_t>& order : orders) {
      SCOPED_TRACE(std::to_string(workers) + " workers, first taken " + std::to_string(order[0]));
      BlockWorkers w(workers, 64u << 20);
      for (size_t i = 0; i < blocks.size(); ++i) {
        for (const Part& p : partsOf(i)) w.wantHash(blocks[i].key, p.skip, p.size);
        handOver(w, blocks[i], i);
      }
      for (size_t i : order) {
        SCOPED_TRACE("block " + std::to_string(i));
        DecodedBlock got;
        ASSERT_TRUE(w.take(blocks[i].key, got));
        for (const Part& p : partsOf(i)) {
          SCOPED_TRACE("part at " + std::to_string(p.skip));
          Sha256 hashed;
          // Never one computed from other data than that taken (another decode of the block).
          if (p.size == blocks[i].data.size()) {
            EXPECT_FALSE(w.takeHash(blocks[i].key, got.decode + 1, p.skip, p.size, hashed));
            continue;
          }
          if (w.takeHash(blocks[i].key, got.decode, p.skip, p.size, hashed)) {
            EXPECT_TRUE(workers > 0 && i != 2 && p.inside);
            EXPECT_EQ(hashed.hexDigest(), sha256Hex(std::string_view(blocks[i].data).substr(p.skip, p.size)));
          }
          EXPECT_FALSE(w.takeHash(blocks[i].key, got.decode, p.skip, p.size, hashed));
        }
      }
    }
  }
  // Blocks taken and let go at once, their parts never asked for, the workers gone after.
  for (unsigned workers : {1u, 3u}) {
    BlockWorkers w(workers, 64u << 20);
    for (size_t i = 0; i < blocks.size(); ++i) {
      for (const Part& p : partsOf(i)) w.wantHash(blocks[i].key, p.skip, p.size);
      handOver(w, blocks[i], i);
    }
    for (size_t i = 0; i < blocks.size(); ++i) {
      DecodedBlock got;
      ASSERT_TRUE(w.take(blocks[i].key, got));
    }
  }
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

// Planned entries: blocks decoded ahead on workers, whatever order the entries are asked in
// (the order of a block's entries is the writer's choice), with entries of the plan passed
// over, asked twice or not planned at all.
TEST_F(SolidArchiveTest, PlannedEntriesReadBackWhateverTheOrderAndTheWorkers) {
  std::vector<File_> files;
  for (int i = 0; i < 14; ++i) {
    std::string data = i == 3 ? "" : i == 7 ? "x" : textLike(900 + 1300 * static_cast<size_t>(i % 5), i);
    files.push_back({"f" + std::to_string(i), data, static_cast<size_t>(i / 4)});
  }
  files.push_back({"copy of f4", files[4].data, 5});
  write(files, 4000);
  ASSERT_GE(archive.blockStarts.size(), 5u);
  std::vector<std::string> forward, backward, mixed;
  for (const File_& f : files) forward.push_back(f.name);
  backward.assign(forward.rbegin(), forward.rend());
  for (size_t i = 0; i < forward.size(); ++i) mixed.push_back(forward[(i * 7) % forward.size()]);
  struct Case {
    const char* what;
    std::vector<std::string> plan;
    std::vector<std::string> asked;
  };
  std::vector<std::string> passedOver;
  for (size_t i = 0; i < forward.size(); i += 2) passedOver.push_back(forward[i]);
  std::vector<std::string> twiceAndUnplanned = forward;
  twiceAndUnplanned.insert(twiceAndUnplanned.begin() + 5, forward[5]);
  twiceAndUnplanned.insert(twiceAndUnplanned.begin() + 2, forward[12]);
  const Case cases[] = {
      {"in order", forward, forward},
      {"backwards", backward, backward},
      {"mixed", mixed, mixed},
      {"half passed over", forward, passedOver},
      {"asked twice, and one out of the plan's order", forward, twiceAndUnplanned},
      {"a plan of other names", {"nothing", "here"}, forward},
  };
  for (unsigned workers : {0u, 1u, 4u}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + " on " + std::to_string(workers) + " workers");
      ASSERT_TRUE(x.holdIndex(dir / "Data.idx"));
      x.planEntries(c.plan, workers);
      for (const std::string& name : c.asked) {
        SCOPED_TRACE(name);
        const File_& f = *std::find_if(files.begin(), files.end(), [&](const File_& g) { return g.name == name; });
        ASSERT_EQ(extract(name), ExtractResult::Extracted) << x.damage();
        EXPECT_EQ(readFile(dir / "out.bin"), f.data);
      }
      EXPECT_LE(x.aheadPeakBytes(), decodeMemoryBound(workers));
      if (c.plan.size() > 2) {
        EXPECT_GT(x.aheadPeakBytes(), 0u);
      }
      x.releaseIndex();
    }
  }
}

// Entries the SHA-256 record vouches for, whole in a block, large and small, and one that
// spans blocks, planned on workers or not: each comes out whole against the record, and the
// entry whose recorded digest is not that of its bytes is a mismatch that leaves no target.
TEST_F(SolidArchiveTest, PlannedEntriesAreCheckedAgainstTheRecordOnWorkersOrNot) {
  std::vector<File_> files;
  for (int i = 0; i < 12; ++i)
    files.push_back({"f" + std::to_string(i), textLike(i % 3 == 0 ? 900 : 5000 + 3000 * static_cast<size_t>(i), i), 0});
  files.push_back({"spans", textLike(70000, 99), 0});
  write(files, 40000);
  ASSERT_GE(archive.blockStarts.size(), 3u);
  const std::set<std::string> tampered = {"f4", "f6", "spans", "f9"};
  EntryDigests record;
  for (const File_& f : files) {
    std::string digest = sha256Hex(f.data);
    if (tampered.count(f.name)) digest[10] = digest[10] == '0' ? '1' : '0';
    record.add("data", f.name, digest);
  }
  x.setDigests(record);
  std::vector<std::string> names;
  for (const File_& f : files) names.push_back(f.name);
  for (int workers : {-1, 0, 1, 4}) {
    SCOPED_TRACE(workers < 0 ? std::string("no plan") : std::to_string(workers) + " workers");
    ASSERT_TRUE(x.holdIndex(dir / "Data.idx"));
    if (workers >= 0) x.planEntries(names, static_cast<unsigned>(workers));
    for (const File_& f : files) {
      SCOPED_TRACE(f.name);
      if (tampered.count(f.name)) {
        EXPECT_EQ(extract(f.name), ExtractResult::DigestMismatch);
        EXPECT_FALSE(pathExists(dir / "out.bin"));
        EXPECT_NE(x.damage().find("SHA-256 " + sha256Hex(f.data)), std::string::npos) << x.damage();
      } else {
        ASSERT_EQ(extract(f.name), ExtractResult::Extracted) << x.damage();
        EXPECT_EQ(readFile(dir / "out.bin"), f.data);
      }
    }
    x.releaseIndex();
  }
}

// With blocks decoded ahead, a damaged block is still only the business of the entries that
// need it: those before it come out whole, the first that needs it is damaged with the same
// words as without workers, and one in the next block is whole.
TEST_F(SolidArchiveTest, ADamagedMiddleBlockOnWorkers) {
  const std::vector<File_> files = {{"a", textLike(3000, 1), 0}, {"b", textLike(2500, 2), 0},
                                    {"c", textLike(3500, 3), 0}, {"d", textLike(300, 4), 0},
                                    {"e", textLike(3900, 5), 1}};
  write(files, 4000);
  ASSERT_EQ(archive.blockStarts.size(), 4u);  // a+b, b+c, c+d, e
  std::string data = readFile(dir / "Data.iyz");
  size_t inSecond = archive.blockStarts[1] + kSolidBlockHeaderSize + 20;
  data[inSecond] = static_cast<char>(data[inSecond] ^ 0x5A);
  writeFile(dir / "Data.iyz", data);
  const std::vector<std::string> names = {"a", "b", "c", "d", "e"};
  std::string without;
  for (int workers : {-1, 0, 2}) {
    SCOPED_TRACE(workers < 0 ? std::string("no plan") : std::to_string(workers) + " workers");
    ASSERT_TRUE(x.holdIndex(dir / "Data.idx"));
    if (workers >= 0) x.planEntries(names, static_cast<unsigned>(workers));
    EXPECT_EQ(extract("a"), ExtractResult::Extracted);
    EXPECT_EQ(readFile(dir / "out.bin"), files[0].data);
    EXPECT_EQ(extract("b"), ExtractResult::Damaged);
    if (workers < 0) without = x.damage();
    EXPECT_EQ(x.damage(), without);
    EXPECT_EQ(x.damage().rfind("block 2: ", 0), 0u) << x.damage();
    EXPECT_EQ(readFile(dir / "out.bin"), files[1].data.substr(0, 1000));
    EXPECT_EQ(extract("c"), ExtractResult::Damaged);
    EXPECT_EQ(extract("d"), ExtractResult::Extracted);
    EXPECT_EQ(readFile(dir / "out.bin"), files[3].data);
    EXPECT_EQ(extract("e"), ExtractResult::Extracted);
    EXPECT_EQ(readFile(dir / "out.bin"), files[4].data);
    x.releaseIndex();
  }
}

// Nothing is read ahead from a volume that is not there: its entries get the answer they get
// without workers, and once the volume is there they read back, the plan still in force.
TEST_F(SolidArchiveTest, PlannedEntriesInAVolumeNotThere) {
  const std::vector<File_> files = {{"a", textLike(3000, 1), 0}, {"b", textLike(3000, 2), 0},
                                    {"c", textLike(3000, 3), 1}, {"d", textLike(2000, 4), 1}};
  write(files, 4000);
  // The second group in a volume of its own.
  const uint64_t cut = static_cast<uint64_t>(archive.entries[2].offset);
  const std::string data = readFile(dir / "Data.iyz");
  writeFile(dir / "Data.iyz", data.substr(0, cut));
  const std::string second = data.substr(cut);
  std::string index;
  for (IndexEntry e : archive.entries) {
    if (static_cast<uint64_t>(e.offset) >= cut) {
      e.archive = "Data.i01";
      e.offset -= static_cast<int32_t>(cut);
    }
    index += formatIndexLine(e);
  }
  writeFile(dir / "Data.idx", index);
  for (unsigned workers : {0u, 2u}) {
    SCOPED_TRACE(std::to_string(workers) + " workers");
    deleteFile(dir / "Data.i01");
    ASSERT_TRUE(x.holdIndex(dir / "Data.idx"));
    x.planEntries({"a", "b", "c", "d"}, workers);
    EXPECT_EQ(extract("a"), ExtractResult::Extracted);
    EXPECT_EQ(extract("c"), ExtractResult::ArchiveMissing);
    EXPECT_EQ(extract("b"), ExtractResult::Extracted);
    EXPECT_EQ(readFile(dir / "out.bin"), files[1].data);
    writeFile(dir / "Data.i01", second);
    for (size_t i : {2, 3}) {
      ASSERT_EQ(extract(files[i].name), ExtractResult::Extracted) << x.damage();
      EXPECT_EQ(readFile(dir / "out.bin"), files[i].data);
    }
    x.releaseIndex();
  }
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
