// Inflating the chunks of one entry (chunk layout in archive_format.h), shared by extraction
// and verification. A chunk of the size the writer cuts (at most 131,072 bytes, its stream at
// most 256 KiB) is decoded in one call of libdeflate's whole-buffer zlib decoder (three to
// four times as fast as zlib on text) from a buffer holding its stream into one of its
// size + 1,024 bytes; zlib's inflate decides any stream libdeflate refuses, so every stream
// zlib reads is still read and a damaged one keeps zlib's reason. A larger chunk is streamed
// through zlib's inflate and two 64 KiB buffers. So memory stays under 512 KiB whatever a
// chunk header claims and whatever the entry's size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "package/archive_format.h"
#include "package/entry_decoder.h"

namespace tw {

class ChunkInflater {
 public:
  explicit ChunkInflater(bool computeAdler = false);
  ~ChunkInflater();
  ChunkInflater(const ChunkInflater&) = delete;
  ChunkInflater& operator=(const ChunkInflater&) = delete;

  // Reads storedBytes bytes of chunks from in and writes the inflated data to out: for every
  // chunk exactly its header's uncompressed size (zeros when its stream yields fewer bytes).
  // A chunk is damage when its header is cut off, its length runs past the stored bytes, its
  // size is more than entrySize has left, or its stream fails to inflate (bad data, cut off,
  // failed check, more than size + 1024 bytes of output). The walk stops at the first damage;
  // the damaged chunk may have written part of its data, which the caller drops.
  // afterChunk runs after each chunk is written whole.
  ChunkWalk inflateEntry(ByteInput& in, uint64_t storedBytes, uint64_t entrySize, ByteOutput& out,
                         const std::function<void(const ChunkReport&)>& afterChunk);

 private:
  // One chunk's stream of length header.storedLength. False when it fails to inflate; the
  // stream's bytes are consumed in any case (unless in ends first).
  bool inflateChunk(const ChunkHeader& header, ByteInput& in, ByteOutput& out, ChunkReport& report,
                    std::string& problem);
  // The same for a chunk of standard size, in one call; nothing is written when it fails.
  bool inflateWholeChunk(const ChunkHeader& header, ByteInput& in, ByteOutput& out, ChunkReport& report,
                         std::string& problem);
  // zlib's verdict on the stream in wholeIn_ (inBytes of it), inflated into wholeOut_.
  bool zlibWholeChunk(size_t inBytes, size_t capacity, size_t& produced, std::string& problem);

  struct Stream;
  std::unique_ptr<Stream> stream_;
  bool computeAdler_;
  std::vector<unsigned char> in_;
  std::vector<unsigned char> out_;
  std::vector<unsigned char> wholeIn_;
  std::vector<unsigned char> wholeOut_;
};

}  // namespace tw
