// Compresses pieces of an entry into chunks (the 12-byte header and a complete zlib stream,
// as in package/archive_format.h), smaller than one plain deflate call makes them: each piece
// is deflated with zlib's default strategy and once more, with the strategy for filtered data
// (better on text, whose matches are short) when that gained anything, else as stored blocks
// (the least overhead for noise), and the smaller stream is kept. Any inflate reads either. The choice depends on the piece alone, so the
// output stays the same for any number of threads. One compressor per thread: it keeps its
// zlib state between pieces.
#pragma once

#include <string>
#include <string_view>

namespace tw::twpack {

class ChunkCompressor {
 public:
  // level: zlib's 0-9. Throws std::invalid_argument for another level.
  explicit ChunkCompressor(int level);
  ~ChunkCompressor();
  ChunkCompressor(const ChunkCompressor&) = delete;
  ChunkCompressor& operator=(const ChunkCompressor&) = delete;

  // Writes the whole chunk for piece (at most one chunk's worth of bytes) into chunk.
  void compress(std::string_view piece, std::string& chunk);

 private:
  struct Streams;
  Streams* streams_;
  std::string other_;
};

}  // namespace tw::twpack
