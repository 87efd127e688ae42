// The chunk decoder against streams from an independent writer: zlib's own deflate, at every
// level and strategy, with the flush points, stored blocks, small windows and parameter
// switches other tools write. Every one must come back byte for byte, as zlib's inflate
// always read them.
#include "package/chunk_inflater.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "support/format_bytes.h"

namespace tw {
namespace {

using test::chunkBytes;

// Owns its string, so a temporary may be passed in. A read near the end returns fewer bytes than
// asked, and 0 once all are consumed.
class StringInput : public ByteInput {
 public:
  explicit StringInput(std::string s) : s_(std::move(s)) {}
  size_t read(void* buffer, size_t n) override {
    // pos_ grows by the clamped n and so cannot pass the size, which keeps this unsigned
    // subtraction from wrapping.
    n = std::min(n, s_.size() - pos_);
    std::memcpy(buffer, s_.data() + pos_, n);
    pos_ += n;
    return n;
  }

 private:
  std::string s_;
  size_t pos_ = 0;
};

class StringOutput : public ByteOutput {
 public:
  void write(const void* data, size_t n) override { s.append(static_cast<const char*>(data), n); }
  std::string s;
};

// A piece of text-like data, then noise, then a run: every block kind has something to do.
std::string mixedPiece(size_t size) {
  std::string s;
  // The fixed seed makes the data depend on size alone, so a failing writer fails again with the
  // same bytes.
  uint32_t seed = 7;
  auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
  const char* words[] = {"tide ", "wright ", "install ", "folder ", "of ", "the ", "\r\n"};
  while (s.size() < size / 2) s += words[(next() >> 16) % 7];
  while (s.size() < size * 3 / 4) s += static_cast<char>(next() >> 24);
  // For 131072 bytes, text fills the first half, noise runs to 98304 and the rest is one run of z.
  // It also trims a word that overshot, and sizes 0 and 1 give an empty string and a single z.
  s.resize(size, 'z');
  return s;
}

struct Writer {
  const char* what;
  int level = Z_DEFAULT_COMPRESSION;
  int strategy = Z_DEFAULT_STRATEGY;
  int windowBits = 15;
  int memLevel = 8;
  int flush = Z_NO_FLUSH;  // given every `every` bytes of input
  size_t every = 0;
  // -2 marks "no switch" because -1 is zlib's default level and 0 means stored, both levels a case
  // could ask for.
  int switchLevel = -2;  // deflateParams to this level halfway, unless -2
  size_t size = 131072;
};

// Cuts the data at the flush points and at the halfway switch, feeds one stretch at a time to a
// single zlib stream, and ends it with Z_FINISH. Empty data still makes one stretch, so a complete
// empty stream comes out.
std::string deflateWith(const Writer& w, const std::string& data) {
  z_stream z{};
  if (deflateInit2(&z, w.level, Z_DEFLATED, w.windowBits, w.memLevel, w.strategy) != Z_OK) ADD_FAILURE();
  std::vector<size_t> ends;
  for (size_t p = w.every; w.every && p < data.size(); p += w.every) ends.push_back(p);
  if (w.switchLevel != -2) ends.push_back(data.size() / 2);
  ends.push_back(data.size());
  // The halfway point is appended after the flush points, so the cuts need sorting. Should it
  // coincide with one of them, the duplicate must go: a stretch without input or new flush makes
  // deflate return Z_BUF_ERROR, not Z_OK.
  std::sort(ends.begin(), ends.end());
  ends.erase(std::unique(ends.begin(), ends.end()), ends.end());
  std::string out;
  unsigned char buffer[4096];
  // A full buffer means zlib may hold more output, so the step repeats until space is left over.
  auto drain = [&](auto step) {
    int rc;
    do {
      z.next_out = buffer;
      z.avail_out = sizeof buffer;
      rc = step();
      out.append(reinterpret_cast<char*>(buffer), sizeof buffer - z.avail_out);
    } while (z.avail_out == 0);
    return rc;
  };
  size_t pos = 0;
  for (size_t end : ends) {
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data() + pos));
    z.avail_in = static_cast<uInt>(end - pos);
    pos = end;
    bool last = end == data.size();
    // With 131072 bytes and a flush every 4096, the cuts up to 126976 get w.flush, 31 in all, and
    // the last gets Z_FINISH. A cut made just for the level switch flushes nothing.
    int flush = last ? Z_FINISH : (w.every && end % w.every == 0 ? w.flush : Z_NO_FLUSH);
    int rc = drain([&] { return deflate(&z, flush); });
    EXPECT_EQ(rc, last ? Z_STREAM_END : Z_OK);
    if (last) break;
    if (w.switchLevel != -2 && end == data.size() / 2) {
      // deflateParams may itself write out data compressed at the old level, so it goes through
      // drain as well.
      EXPECT_EQ(drain([&] { return deflateParams(&z, w.switchLevel, w.strategy); }), Z_OK);
    }
  }
  deflateEnd(&z);
  return out;
}

TEST(ChunkInflaterTest, ReadsWhatAnyZlibWrites) {
  std::vector<Writer> writers;
  for (int level = 0; level <= 9; ++level) writers.push_back({"level", level});
  writers.push_back({"filtered", 9, Z_FILTERED});
  writers.push_back({"Huffman only", 6, Z_HUFFMAN_ONLY});
  writers.push_back({"run lengths", 6, Z_RLE});
  writers.push_back({"fixed codes", 9, Z_FIXED});
  writers.push_back({"a 512-byte window", 9, Z_DEFAULT_STRATEGY, 9, 1});
  writers.push_back({"sync flushes every 4 KiB", 6, Z_DEFAULT_STRATEGY, 15, 8, Z_SYNC_FLUSH, 4096});
  writers.push_back({"full flushes every 10,000 bytes", 9, Z_DEFAULT_STRATEGY, 15, 8, Z_FULL_FLUSH, 10000});
  writers.push_back({"partial flushes every 3,000 bytes", 1, Z_DEFAULT_STRATEGY, 15, 8, Z_PARTIAL_FLUSH, 3000});
  writers.push_back({"block flushes every 1,000 bytes", 6, Z_DEFAULT_STRATEGY, 15, 8, Z_BLOCK, 1000});
  writers.push_back({"stored, then level 9 halfway", 0, Z_DEFAULT_STRATEGY, 15, 8, Z_NO_FLUSH, 0, 9});
  writers.push_back({"level 9, then stored halfway", 9, Z_DEFAULT_STRATEGY, 15, 8, Z_NO_FLUSH, 0, 0});
  writers.push_back({"a 1-byte chunk", 9, Z_DEFAULT_STRATEGY, 15, 8, Z_NO_FLUSH, 0, -2, 1});
  writers.push_back({"an empty chunk", 9, Z_DEFAULT_STRATEGY, 15, 8, Z_NO_FLUSH, 0, -2, 0});
  for (const Writer& w : writers) {
    SCOPED_TRACE(std::string(w.what) + " " + std::to_string(w.level));
    std::string data = mixedPiece(w.size);
    std::string stream = deflateWith(w, data);
    // Each stream is read twice, the second time with spare bytes inside the chunk, which the
    // decoder must pass over without calling the chunk damaged.
    for (const std::string& tail : {std::string(), std::string("junk after the stream's end")}) {
      ChunkInflater inflater(true);
      // data supplies the size and Adler-32 for the header, while the last field replaces the
      // chunk's stream with the one made here.
      StringInput in(chunkBytes({data, {}, {}, {}, stream + tail}));
      StringOutput out;
      uint32_t adler = 0;
      // The stored size counts the 12-byte chunk header and the tail as well as the stream.
      ChunkWalk walk = inflater.inflateEntry(in, 12 + stream.size() + tail.size(), data.size(), out,
                                             [&](const ChunkReport& r) { adler = r.adler; });
      EXPECT_FALSE(walk.damaged) << walk.problem;
      // The empty chunk counts too: no bytes come out, yet one chunk was walked.
      EXPECT_EQ(walk.chunks, 1u);
      // Compared as a bool so that a failure does not print two strings of 131072 bytes.
      EXPECT_TRUE(out.s == data);
      EXPECT_EQ(adler, test::adlerOf(data));
    }
  }
}

// Counts what is written and whether all of it was zeros, without holding it.
class ZeroCounter : public ByteOutput {
 public:
  void write(const void* data, size_t n) override {
    const unsigned char* p = static_cast<const unsigned char*>(data);
    allZeros = allZeros && std::all_of(p, p + n, [](unsigned char c) { return c == 0; });
    bytes += n;
  }
  uint64_t bytes = 0;
  bool allZeros = true;
};

// Chunks larger than the writer's: taken up to the bounds of a solid block, with buffers no
// larger than the bytes present can yield; beyond the bounds, damage before anything is read.
TEST(ChunkInflaterTest, LargeChunksUpToWhatAReaderTakesOn) {
  std::string zeros(16u << 20, '\0');
  std::string packed = test::zlibStream(zeros, 9);  // near deflate's most, 1,032 bytes a byte
  struct Case {
    const char* what;
    std::string bytes;
    uint64_t storedBytes;
    uint64_t entrySize;
    std::string problem;  // empty: read whole, every byte zero
  } cases[] = {
      {"16 MiB of zeros at deflate's highest ratio", chunkBytes({zeros, {}, {}, {}, packed}), 0, zeros.size(), ""},
      {"an empty stream for the largest size: zeros", chunkBytes({"", kMaxChunkSize}), 0, kMaxChunkSize, ""},
      {"one byte more than a reader takes on", chunkBytes({"", kMaxChunkSize + 1}), 0, kMaxChunkSize + 1,
       "chunk 1: its size 67108865 or length 8 is more than a reader takes on"},
      {"a stream longer than a reader takes on",
       chunkBytes({"", {}, static_cast<uint32_t>(kMaxChunkStoredLength + 1)}), kMaxChunkStoredLength + 13, 0,
       "chunk 1: its size 0 or length 71303233 is more than a reader takes on"},
      {"a stream that ends before its length", chunkBytes({"abc", {}, 1u << 20}).substr(0, 20), (1u << 20) + 12, 3,
       "chunk 1: the stream is cut off"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ChunkInflater inflater;
    StringInput in(c.bytes);
    ZeroCounter out;
    ChunkWalk walk = inflater.inflateEntry(in, c.storedBytes ? c.storedBytes : c.bytes.size(), c.entrySize, out, {});
    EXPECT_EQ(walk.problem, c.problem);
    EXPECT_EQ(walk.damaged, !c.problem.empty());
    EXPECT_EQ(out.bytes, c.problem.empty() ? c.entrySize : 0u);
    EXPECT_TRUE(out.allZeros);
  }
}

}  // namespace
}  // namespace tw
