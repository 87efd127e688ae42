#include "build_chunk_compressor.h"

#include <zlib.h>

#include <stdexcept>

#include "package/archive_format.h"

namespace tw::twpack {

namespace {

// Deflates piece with stream into out behind room for the chunk header; returns the stream's
// length.
size_t deflateInto(z_stream& stream, std::string_view piece, std::string& out) {
  if (deflateReset(&stream) != Z_OK) throw std::runtime_error("zlib cannot reset its stream");
  const uLong bound = deflateBound(&stream, static_cast<uLong>(piece.size()));
  out.resize(kChunkHeaderSize + bound);
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece.data()));
  stream.avail_in = static_cast<uInt>(piece.size());
  stream.next_out = reinterpret_cast<Bytef*>(&out[kChunkHeaderSize]);
  stream.avail_out = static_cast<uInt>(bound);
  if (deflate(&stream, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("zlib cannot compress a chunk");
  out.resize(kChunkHeaderSize + stream.total_out);
  return stream.total_out;
}

void init(z_stream& stream, int level, int strategy) {
  stream = z_stream();
  if (deflateInit2(&stream, level, Z_DEFLATED, 15, 8, strategy) != Z_OK)
    throw std::runtime_error("zlib cannot start a compressor");
}

}  // namespace

struct ChunkCompressor::Streams {
  z_stream plain;
  z_stream filtered;
  z_stream stored;  // level 0: the fewest block headers for data that does not shrink
};

ChunkCompressor::ChunkCompressor(int level) {
  if (level < 0 || level > 9) throw std::invalid_argument("the compression level is 0 to 9");
  streams_ = new Streams;
  try {
    init(streams_->plain, level, Z_DEFAULT_STRATEGY);
  } catch (...) {
    delete streams_;
    throw;
  }
  try {
    init(streams_->filtered, level, Z_FILTERED);
  } catch (...) {
    deflateEnd(&streams_->plain);
    delete streams_;
    throw;
  }
  try {
    init(streams_->stored, 0, Z_DEFAULT_STRATEGY);
  } catch (...) {
    deflateEnd(&streams_->plain);
    deflateEnd(&streams_->filtered);
    delete streams_;
    throw;
  }
}

ChunkCompressor::~ChunkCompressor() {
  deflateEnd(&streams_->plain);
  deflateEnd(&streams_->filtered);
  deflateEnd(&streams_->stored);
  delete streams_;
}

void ChunkCompressor::compress(std::string_view piece, std::string& chunk) {
  if (piece.size() > kChunkSize) throw std::invalid_argument("a chunk holds at most 131072 bytes");
  size_t length = deflateInto(streams_->plain, piece, chunk);
  // Data that did not shrink is noise: the other strategy will not find more in it, but
  // stored blocks of the largest size carry it with the least overhead.
  size_t other = deflateInto(length < piece.size() ? streams_->filtered : streams_->stored, piece, other_);
  if (other < length) {
    chunk.swap(other_);
    length = other;
  }
  ChunkHeader h;
  h.uncompressedSize = static_cast<uint32_t>(piece.size());
  h.storedLength = static_cast<uint32_t>(length);
  h.adler = static_cast<uint32_t>(adler32(adler32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(piece.data()),
                                          static_cast<uInt>(piece.size())));
  encodeChunkHeader(h, reinterpret_cast<unsigned char*>(&chunk[0]));
}

}  // namespace tw::twpack
