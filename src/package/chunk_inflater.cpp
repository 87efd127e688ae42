#include "package/chunk_inflater.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace tw {

struct ChunkInflater::Stream {
  z_stream z{};
  bool initialised = false;
  libdeflate_decompressor* whole = nullptr;
};

ChunkInflater::ChunkInflater(bool computeAdler)
    : stream_(new Stream), computeAdler_(computeAdler), in_(kInflateBufferSize), out_(kInflateBufferSize) {
  if (inflateInit(&stream_->z) != Z_OK) throw std::bad_alloc();
  stream_->initialised = true;
  stream_->whole = libdeflate_alloc_decompressor();
  if (!stream_->whole) {
    inflateEnd(&stream_->z);
    throw std::bad_alloc();
  }
}

ChunkInflater::~ChunkInflater() {
  libdeflate_free_decompressor(stream_->whole);
  if (stream_->initialised) inflateEnd(&stream_->z);
}

namespace {

}  // namespace

bool ChunkInflater::inflateChunk(const ChunkHeader& header, ByteInput& in, ByteOutput& out, ChunkReport& report,
                                 std::string& problem) {
  z_stream& z = stream_->z;
  if (inflateReset(&z) != Z_OK) throw std::bad_alloc();
  uint64_t streamLeft = header.storedLength;
  uint64_t keep = header.uncompressedSize;
  uint64_t limit = static_cast<uint64_t>(header.uncompressedSize) + kInflateSlack;
  uint64_t produced = 0;
  uLong adler = adler32(0L, Z_NULL, 0);
  bool failed = false;
  z.avail_in = 0;
  for (;;) {
    if (z.avail_in == 0 && streamLeft > 0) {
      size_t want = static_cast<size_t>(std::min<uint64_t>(streamLeft, in_.size()));
      size_t got = readFull(in, in_.data(), want);
      // When the input ends early, what arrived is all the stream there is.
      streamLeft = got < want ? 0 : streamLeft - got;
      z.next_in = in_.data();
      z.avail_in = static_cast<uInt>(got);
    }
    z.next_out = out_.data();
    z.avail_out = static_cast<uInt>(out_.size());
    int rc = inflate(&z, Z_NO_FLUSH);
    size_t n = out_.size() - z.avail_out;
    if (rc == Z_BUF_ERROR) {
      problem = "the stream is cut off";
      failed = true;
      break;
    }
    if (rc != Z_OK && rc != Z_STREAM_END) {
      problem = z.msg ? std::string("the stream is damaged (") + z.msg + ")" : "the stream is damaged";
      failed = true;
      break;
    }
    if (produced + n > limit) {
      problem = "the stream yields more than the chunk's size";
      failed = true;
      break;
    }
    if (produced < keep) {
      size_t useful = static_cast<size_t>(std::min<uint64_t>(n, keep - produced));
      out.write(out_.data(), useful);
      if (computeAdler_) adler = adler32(adler, out_.data(), static_cast<uInt>(useful));
    }
    produced += n;
    if (rc == Z_STREAM_END) break;
  }
  // Whatever is left of the stream's length is skipped, so the next header is read in place.
  while (streamLeft > 0) {
    size_t want = static_cast<size_t>(std::min<uint64_t>(streamLeft, in_.size()));
    size_t got = readFull(in, in_.data(), want);
    if (got == 0) break;
    streamLeft -= got;
  }
  if (failed) return false;
  report.produced = static_cast<uint32_t>(std::min<uint64_t>(produced, keep));
  report.adler = static_cast<uint32_t>(adler);
  if (produced < keep) {
    std::fill(out_.begin(), out_.end(), 0);
    for (uint64_t left = keep - produced; left > 0;) {
      size_t n = static_cast<size_t>(std::min<uint64_t>(left, out_.size()));
      out.write(out_.data(), n);
      left -= n;
    }
  }
  return true;
}

bool ChunkInflater::inflateWholeChunk(const ChunkHeader& header, ByteInput& in, ByteOutput& out,
                                      ChunkReport& report, std::string& problem) {
  wholeIn_.resize(header.storedLength);
  size_t got = readFull(in, wholeIn_.data(), wholeIn_.size());
  size_t capacity = static_cast<size_t>(header.uncompressedSize) + kInflateSlack;
  wholeOut_.resize(capacity);
  size_t produced = 0;
  // libdeflate checks the stream's own Adler-32 as zlib does. When it refuses a stream, zlib
  // has the last word: what zlib inflates is still read, and a refusal keeps zlib's reason.
  if (libdeflate_zlib_decompress(stream_->whole, wholeIn_.data(), got, wholeOut_.data(), capacity, &produced) !=
          LIBDEFLATE_SUCCESS &&
      !zlibWholeChunk(got, capacity, produced, problem))
    return false;
  size_t keep = header.uncompressedSize;
  if (produced < keep) std::fill(wholeOut_.begin() + static_cast<std::ptrdiff_t>(produced), wholeOut_.begin() + static_cast<std::ptrdiff_t>(keep), 0);
  report.produced = static_cast<uint32_t>(std::min(produced, keep));
  if (computeAdler_) report.adler = libdeflate_adler32(1, wholeOut_.data(), report.produced);
  out.write(wholeOut_.data(), keep);
  return true;
}

bool ChunkInflater::zlibWholeChunk(size_t inBytes, size_t capacity, size_t& produced, std::string& problem) {
  z_stream& z = stream_->z;
  if (inflateReset(&z) != Z_OK) throw std::bad_alloc();
  z.next_in = wholeIn_.data();
  z.avail_in = static_cast<uInt>(inBytes);
  z.next_out = wholeOut_.data();
  z.avail_out = static_cast<uInt>(capacity);
  int rc = inflate(&z, Z_FINISH);
  if (rc != Z_STREAM_END) {
    if (rc == Z_OK || rc == Z_BUF_ERROR)
      problem = z.avail_out == 0 ? "the stream yields more than the chunk's size" : "the stream is cut off";
    else
      problem = z.msg ? std::string("the stream is damaged (") + z.msg + ")" : "the stream is damaged";
    return false;
  }
  produced = capacity - z.avail_out;
  return true;
}

ChunkWalk ChunkInflater::inflateEntry(ByteInput& in, uint64_t storedBytes, uint64_t entrySize, ByteOutput& out,
                                      const std::function<void(const ChunkReport&)>& afterChunk) {
  ChunkWalk walk;
  uint64_t storedLeft = storedBytes;
  uint64_t sizeLeft = entrySize;
  while (storedLeft > 0) {
    std::string which = "chunk " + std::to_string(walk.chunks + 1);
    unsigned char raw[kChunkHeaderSize];
    if (storedLeft < kChunkHeaderSize || readFull(in, raw, kChunkHeaderSize) < kChunkHeaderSize) {
      walk.damaged = true;
      walk.problem = which + ": its header is cut off";
      return walk;
    }
    storedLeft -= kChunkHeaderSize;
    ChunkReport report;
    report.header = decodeChunkHeader(raw);
    if (report.header.storedLength > storedLeft) {
      walk.damaged = true;
      walk.problem = which + ": its length " + std::to_string(report.header.storedLength) +
                     " runs past the stored bytes";
      return walk;
    }
    if (report.header.uncompressedSize > sizeLeft) {
      walk.damaged = true;
      walk.problem = which + ": its size " + std::to_string(report.header.uncompressedSize) +
                     " is more than the entry has left";
      return walk;
    }
    std::string problem;
    bool whole = report.header.uncompressedSize <= kChunkSize && report.header.storedLength <= 2 * kChunkSize;
    bool inflated = whole ? inflateWholeChunk(report.header, in, out, report, problem)
                          : inflateChunk(report.header, in, out, report, problem);
    if (!inflated) {
      walk.damaged = true;
      walk.problem = which + ": " + problem;
      return walk;
    }
    storedLeft -= report.header.storedLength;
    sizeLeft -= report.header.uncompressedSize;
    walk.chunks++;
    walk.written += report.header.uncompressedSize;
    if (afterChunk) afterChunk(report);
  }
  return walk;
}

}  // namespace tw
