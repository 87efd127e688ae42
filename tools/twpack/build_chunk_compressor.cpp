#include "build_chunk_compressor.h"

#include <libdeflate.h>

#include <new>
#include <stdexcept>

#include "package/archive_format.h"

namespace tw::twpack {

ChunkCompressor::ChunkCompressor(int level) {
  if (level < kMinLevel || level > kMaxLevel)
    throw std::invalid_argument("the compression level is " + std::to_string(kMinLevel) + " to " +
                                std::to_string(kMaxLevel));
  coder_ = libdeflate_alloc_compressor(level);
  store_ = level == 0 ? nullptr : libdeflate_alloc_compressor(0);
  if (!coder_ || (level != 0 && !store_)) {
    libdeflate_free_compressor(coder_);
    libdeflate_free_compressor(store_);
    throw std::bad_alloc();
  }
}

ChunkCompressor::~ChunkCompressor() {
  libdeflate_free_compressor(coder_);
  libdeflate_free_compressor(store_);
}

// Compresses piece as one whole zlib stream into out, behind room for the chunk header;
// returns the stream's length.
size_t ChunkCompressor::deflateWith(libdeflate_compressor* coder, std::string_view piece, std::string& out) {
  const size_t room = libdeflate_zlib_compress_bound(coder, piece.size());
  out.resize(kChunkHeaderSize + room);
  size_t n = libdeflate_zlib_compress(coder, piece.data(), piece.size(), &out[kChunkHeaderSize], room);
  if (n == 0) throw std::runtime_error("libdeflate cannot compress a chunk");
  out.resize(kChunkHeaderSize + n);
  return n;
}

void ChunkCompressor::compress(std::string_view piece, std::string& chunk) {
  if (piece.size() > kChunkSize) throw std::invalid_argument("a chunk holds at most 131072 bytes");
  size_t length = deflateWith(coder_, piece, chunk);
  if (store_ && length >= piece.size()) {
    size_t stored = deflateWith(store_, piece, other_);
    if (stored < length) {
      chunk.swap(other_);
      length = stored;
    }
  }
  ChunkHeader h;
  h.uncompressedSize = static_cast<uint32_t>(piece.size());
  h.storedLength = static_cast<uint32_t>(length);
  h.adler = libdeflate_adler32(1, piece.data(), piece.size());
  encodeChunkHeader(h, reinterpret_cast<unsigned char*>(&chunk[0]));
}

}  // namespace tw::twpack
