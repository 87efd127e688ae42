// Inflating the chunks of one entry (chunk layout in archive_format.h), shared by extraction
// and verification. Each chunk is decoded in one call of libdeflate's whole-buffer zlib decoder
// (three to five times as fast as zlib's inflate on text, and the runtime's only inflater),
// from a buffer holding its stream into one of its size + 1,024 bytes. A chunk of the size the
// writer cuts (131,072 bytes, its stream at most 256 KiB) so takes under 512 KiB; a larger one
// from another writer takes its size and its stream at once, and one beyond what a reader takes
// on (kMaxChunkSize, kMaxChunkStoredLength, the bounds of a solid block) is damage. Buffers grow
// only as far as the bytes that are there: the stream's as it arrives, the output's to what
// those bytes can yield.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "package/archive_format.h"
#include "package/entry_decoder.h"

struct libdeflate_decompressor;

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
  // size is more than entrySize has left, its size or length is beyond what a reader takes on,
  // or its stream fails to inflate (bad data, cut off, failed check, more than size + 1024
  // bytes of output). The walk stops at the first damage; nothing of the damaged chunk is
  // written. afterChunk runs after each chunk is written whole.
  ChunkWalk inflateEntry(ByteInput& in, uint64_t storedBytes, uint64_t entrySize, ByteOutput& out,
                         const std::function<void(const ChunkReport&)>& afterChunk);

 private:
  // One chunk's stream of length header.storedLength, consumed whole (unless in ends first).
  // False, with the reason, when it fails to inflate.
  bool inflateChunk(const ChunkHeader& header, ByteInput& in, ByteOutput& out, ChunkReport& report,
                    std::string& problem);

  libdeflate_decompressor* decompressor_;
  bool computeAdler_;
  std::vector<unsigned char> in_;
  std::vector<unsigned char> out_;
};

}  // namespace tw
