// Decoding an entry's stored bytes (archive_format.h) into its data, whatever the codec:
// the extractor and the verifier ask EntryDecoders for the entry's decoder and call it; one
// file per codec implements it (chunks of zlib streams, solid LZMA2 blocks).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "package/archive_format.h"
#include "package/archive_index.h"
#include "util/sha256.h"

namespace tw {

// Where stored bytes come from and decoded bytes go. read returns 0 at the end; failures of
// the underlying file throw (IoError).
class ByteInput {
 public:
  virtual ~ByteInput() = default;
  virtual size_t read(void* buffer, size_t n) = 0;
  // Passes over n bytes; false when the input ends first.
  virtual bool skip(uint64_t n);
};

// Reads up to n bytes, fewer only at the end of the input.
size_t readFull(ByteInput& in, unsigned char* p, size_t n);

class ByteOutput {
 public:
  virtual ~ByteOutput() = default;
  virtual void write(const void* data, size_t n) = 0;
  // Whether this output hashes what it is given (the entry's SHA-256 is checked).
  virtual bool hashes() const { return false; }
  // Writes the whole entry's bytes, already hashed from these same bytes in memory: hashed is
  // the SHA-256 state after them, taken in place of hashing them again.
  virtual void writeHashed(const void* data, size_t n, const Sha256& hashed) { write(data, n); }
};

// One unit decoded: a chunk, or the entry's part of a solid block (header.uncompressedSize
// is then the bytes of that part and adler the block's, as checked).
struct ChunkReport {
  ChunkHeader header;
  uint32_t produced = 0;  // bytes the stream yielded (surplus beyond the header's size dropped)
  uint32_t adler = 0;     // Adler-32 of the yielded bytes, when asked for
};

struct ChunkWalk {
  bool damaged = false;
  std::string problem;      // why, when damaged ("chunk 3: ...", "block 2: ...")
  uint32_t chunks = 0;      // units written whole
  uint64_t written = 0;     // bytes written for them
};

using UnitDone = std::function<void(const ChunkReport&)>;

class EntryDecoder {
 public:
  virtual ~EntryDecoder() = default;
  // Reads storedBytes bytes from in (placed at the entry's stored data) and writes the
  // entry's bytes to out, calling afterUnit after every unit written whole. Stops at the
  // first damage; the damaged unit may have written part of its data, which the caller drops.
  // source names the volume that in reads, from the entry's offset on, while the volume
  // cannot change, so that a decoder may keep the unit it decoded last for the entries that
  // need it next; empty: keep nothing.
  virtual ChunkWalk decode(ByteInput& in, uint64_t storedBytes, const IndexEntry& entry, ByteOutput& out,
                           const UnitDone& afterUnit, const std::string& source) = 0;
};

class BlockWorkers;

std::unique_ptr<EntryDecoder> makeChunkDecoder(bool computeAdler);
// ahead: where blocks handed to workers are taken from (by solidBlockKey), or null.
std::unique_ptr<EntryDecoder> makeSolidDecoder(BlockWorkers* ahead = nullptr);
// A block's name for the workers and the kept block: its volume and where it begins there.
std::string solidBlockKey(const std::string& volume, uint64_t offset);

// The decoder of each codec, made at its first use and kept with its buffers.
class EntryDecoders {
 public:
  explicit EntryDecoders(bool computeAdler = false, BlockWorkers* ahead = nullptr)
      : computeAdler_(computeAdler), ahead_(ahead) {}
  EntryDecoder& forEntry(const IndexEntry& entry);

 private:
  bool computeAdler_;
  BlockWorkers* ahead_;
  std::unique_ptr<EntryDecoder> chunks_;
  std::unique_ptr<EntryDecoder> solid_;
};

}  // namespace tw
