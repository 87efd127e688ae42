// Compresses pieces of an entry into chunks (the 12-byte header and a complete zlib stream,
// as in package/archive_format.h) with libdeflate, whose streams are a few per cent smaller
// than zlib's at its best level, in less time, and which any inflate reads. libdeflate picks
// stored blocks itself where data does not shrink; a piece whose stream still comes out no
// smaller than the piece is written as stored blocks alone, the least overhead for noise.
// The result depends on the piece and the level alone, so the output stays the same for any
// number of threads, natively and in twpack.exe (the same libdeflate release on both).
// One compressor per thread: libdeflate's state is not shared.
#pragma once

#include <string>
#include <string_view>

struct libdeflate_compressor;

namespace tw::twpack {

// libdeflate's levels: 0 stores, 1 is fastest, 12 smallest.
constexpr int kMinLevel = 0;
constexpr int kMaxLevel = 12;
constexpr int kDefaultLevel = 12;

class ChunkCompressor {
 public:
  // Throws std::invalid_argument for a level outside kMinLevel..kMaxLevel.
  explicit ChunkCompressor(int level);
  ~ChunkCompressor();
  ChunkCompressor(const ChunkCompressor&) = delete;
  ChunkCompressor& operator=(const ChunkCompressor&) = delete;

  // Writes the whole chunk for piece (at most one chunk's worth of bytes) into chunk.
  void compress(std::string_view piece, std::string& chunk);

 private:
  size_t deflateWith(libdeflate_compressor* coder, std::string_view piece, std::string& out);

  libdeflate_compressor* coder_ = nullptr;
  libdeflate_compressor* store_ = nullptr;
  std::string other_;
};

}  // namespace tw::twpack
