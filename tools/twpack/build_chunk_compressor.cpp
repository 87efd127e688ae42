#include "build_chunk_compressor.h"

#include <zlib.h>

#include <algorithm>
#include <stdexcept>

#include "package/archive_format.h"

namespace tw::twpack {

namespace {
constexpr size_t kSampleSize = 32768;
constexpr int kSampleLevel = 6;
}  // namespace

struct ChunkCompressor::Stream {
  z_stream z;
};

ChunkCompressor::ChunkCompressor(int level) : level_(level) {
  if (level < 0 || level > 9) throw std::invalid_argument("the compression level is 0 to 9");
  stream_ = new Stream;
  stream_->z = z_stream();
  if (deflateInit2(&stream_->z, level, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    delete stream_;
    throw std::runtime_error("zlib cannot start a compressor");
  }
}

ChunkCompressor::~ChunkCompressor() {
  deflateEnd(&stream_->z);
  delete stream_;
}

// Deflates piece as one whole stream into out, behind room for the chunk header; returns the
// stream's length. A reset stream with new parameters deflates as a fresh one would.
size_t ChunkCompressor::deflateWith(int level, int strategy, std::string_view piece, std::string& out) {
  z_stream& z = stream_->z;
  if (deflateReset(&z) != Z_OK || deflateParams(&z, level, strategy) != Z_OK)
    throw std::runtime_error("zlib cannot reset its stream");
  const uLong room = deflateBound(&z, static_cast<uLong>(piece.size())) + 1024;
  out.resize(kChunkHeaderSize + room);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece.data()));
  z.avail_in = static_cast<uInt>(piece.size());
  z.next_out = reinterpret_cast<Bytef*>(&out[kChunkHeaderSize]);
  z.avail_out = static_cast<uInt>(room);
  if (deflate(&z, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("zlib cannot compress a chunk");
  out.resize(kChunkHeaderSize + z.total_out);
  return z.total_out;
}

void ChunkCompressor::compress(std::string_view piece, std::string& chunk) {
  if (piece.size() > kChunkSize) throw std::invalid_argument("a chunk holds at most 131072 bytes");
  size_t length;
  if (level_ == 0) {
    length = deflateWith(0, Z_DEFAULT_STRATEGY, piece, chunk);
  } else if (piece.size() > kSampleSize) {
    const std::string_view sample = piece.substr(0, kSampleSize);
    const int sampleLevel = std::min(level_, kSampleLevel);
    size_t plain = deflateWith(sampleLevel, Z_DEFAULT_STRATEGY, sample, other_);
    size_t filtered = deflateWith(sampleLevel, Z_FILTERED, sample, other_);
    length = deflateWith(level_, filtered < plain ? Z_FILTERED : Z_DEFAULT_STRATEGY, piece, chunk);
  } else {
    length = deflateWith(level_, Z_DEFAULT_STRATEGY, piece, chunk);
    size_t filtered = deflateWith(level_, Z_FILTERED, piece, other_);
    if (filtered < length) {
      chunk.swap(other_);
      length = filtered;
    }
  }
  if (level_ != 0 && length >= piece.size()) {
    size_t stored = deflateWith(0, Z_DEFAULT_STRATEGY, piece, other_);
    if (stored < length) {
      chunk.swap(other_);
      length = stored;
    }
  }
  ChunkHeader h;
  h.uncompressedSize = static_cast<uint32_t>(piece.size());
  h.storedLength = static_cast<uint32_t>(length);
  h.adler = static_cast<uint32_t>(adler32(adler32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(piece.data()),
                                          static_cast<uInt>(piece.size())));
  encodeChunkHeader(h, reinterpret_cast<unsigned char*>(&chunk[0]));
}

}  // namespace tw::twpack
