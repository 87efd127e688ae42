// Compresses pieces of an entry into chunks (the 12-byte header and a complete zlib stream,
// as in package/archive_format.h), smaller than one plain deflate call makes them. zlib's
// strategy for filtered data beats its default on text, whose matches are short, and loses
// elsewhere, so each piece gets the strategy that does better on a sample of its first 32 KiB
// (a small piece simply gets both, the smaller kept); a piece that does not shrink is written
// as stored blocks, which carry noise with the least overhead. Any inflate reads every form.
// The choice depends on the piece alone, so the output stays the same for any number of
// threads. One compressor per thread: it keeps its zlib state between pieces.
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
  struct Stream;
  size_t deflateWith(int level, int strategy, std::string_view piece, std::string& out);

  int level_;
  Stream* stream_;
  std::string other_;
};

}  // namespace tw::twpack
