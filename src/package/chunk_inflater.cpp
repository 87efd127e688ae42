#include "package/chunk_inflater.h"

#include <libdeflate.h>

#include <algorithm>
#include <new>

namespace tw {

namespace {

// A deflate stream yields at most 258 bytes for a match of two bits: 1,032 bytes a byte.
constexpr uint64_t kMostInflatedPerByte = 1032;

// The stream's bytes grow the buffer as they arrive, so a length that no file holds is never
// allocated.
constexpr size_t kFirstStreamRead = 2 * kChunkSize;

}  // namespace

ChunkInflater::ChunkInflater(bool computeAdler)
    : decompressor_(libdeflate_alloc_decompressor()), computeAdler_(computeAdler) {
  if (!decompressor_) throw std::bad_alloc();
}

ChunkInflater::~ChunkInflater() { libdeflate_free_decompressor(decompressor_); }

bool ChunkInflater::inflateChunk(const ChunkHeader& header, ByteInput& in, ByteOutput& out, ChunkReport& report,
                                 std::string& problem) {
  size_t length = header.storedLength;
  size_t got = 0;
  for (size_t step = std::min(length, kFirstStreamRead); got < length; step = std::min(length - got, got)) {
    in_.resize(got + step);
    size_t n = readFull(in, in_.data() + got, step);
    got += n;
    if (n < step) break;
  }
  uint64_t yieldable = std::min<uint64_t>(header.uncompressedSize, got * kMostInflatedPerByte);
  size_t capacity = static_cast<size_t>(yieldable) + kInflateSlack;
  if (out_.size() < capacity) out_.resize(capacity);
  size_t produced = 0;
  // libdeflate checks the stream's own Adler-32 as zlib's inflate does.
  switch (libdeflate_zlib_decompress(decompressor_, in_.data(), got, out_.data(), capacity, &produced)) {
    case LIBDEFLATE_SUCCESS:
      break;
    case LIBDEFLATE_INSUFFICIENT_SPACE:
      problem = "the stream yields more than the chunk's size";
      return false;
    default:
      problem = got < length ? "the stream is cut off" : "the stream is damaged";
      return false;
  }
  size_t keep = header.uncompressedSize;
  report.produced = static_cast<uint32_t>(std::min(produced, keep));
  if (computeAdler_) report.adler = libdeflate_adler32(1, out_.data(), report.produced);
  out.write(out_.data(), report.produced);
  if (produced < keep) {
    std::fill(out_.begin(), out_.begin() + static_cast<std::ptrdiff_t>(capacity), 0);
    for (size_t left = keep - produced; left > 0;) {
      size_t n = std::min(left, capacity);
      out.write(out_.data(), n);
      left -= n;
    }
  }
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
    if (report.header.uncompressedSize > kMaxChunkSize || report.header.storedLength > kMaxChunkStoredLength) {
      walk.damaged = true;
      walk.problem = which + ": its size " + std::to_string(report.header.uncompressedSize) + " or length " +
                     std::to_string(report.header.storedLength) + " is more than a reader takes on";
      return walk;
    }
    std::string problem;
    if (!inflateChunk(report.header, in, out, report, problem)) {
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
