// The decoder of solid entries: each block is read whole and decoded in one call of the LZMA
// SDK's decoder into a buffer of its size, which is also the stream's dictionary. The block
// decoded last is kept, so the entries that follow it in the same block cost a copy. Memory:
// one block's data and one block's stream, at most kMaxSolidBlockSize and its stored bound.
#include <zlib.h>

#include <algorithm>
#include <new>
#include <vector>

#include "package/entry_decoder.h"
#include "package/lzma_sdk_glue.h"

namespace tw {

namespace {

const char* describe(int status) {
  switch (status) {
    case kTwLzma2CutOff: return "its stream is cut off";
    case kTwLzma2TooLong: return "its stream yields more than the block's size";
    case kTwLzma2Short: return "its stream yields less than the block's size";
    default: return "its stream is damaged";
  }
}

class SolidDecoder : public EntryDecoder {
 public:
  ChunkWalk decode(ByteInput& in, uint64_t storedBytes, const IndexEntry& entry, ByteOutput& out,
                   const UnitDone& afterUnit, const std::string& source) override {
    ChunkWalk walk;
    uint64_t storedLeft = storedBytes;
    uint64_t sizeLeft = entry.size > 0 ? static_cast<uint64_t>(entry.size) : 0;
    uint64_t skip = entry.skip;
    uint64_t consumed = 0;
    for (uint32_t block = 1; sizeLeft > 0; ++block) {
      std::string which = "block " + std::to_string(block);
      // Where the block lies in its volume, whichever entry asks for it.
      std::string key = source.empty() ? std::string()
                                       : source + "@" + std::to_string(static_cast<uint64_t>(entry.offset) + consumed);
      SolidBlockHeader h;
      if (!key.empty() && key == keptKey_) {
        h = keptHeader_;
        if (storedLeft < kSolidBlockHeaderSize + uint64_t{h.storedLength} ||
            !in.skip(kSolidBlockHeaderSize + uint64_t{h.storedLength}))
          return damage(walk, which + ": the stored bytes end inside it");
      } else {
        keptKey_.clear();
        std::string problem = readBlock(in, storedLeft, h);
        if (!problem.empty()) return damage(walk, which + ": " + problem);
        keptKey_ = key;
        keptHeader_ = h;
      }
      uint64_t whole = kSolidBlockHeaderSize + uint64_t{h.storedLength};
      storedLeft -= whole;
      consumed += whole;
      if (skip >= h.uncompressedSize) {
        skip -= h.uncompressedSize;
        continue;
      }
      size_t n = static_cast<size_t>(std::min<uint64_t>(h.uncompressedSize - skip, sizeLeft));
      out.write(data_.data() + skip, n);
      skip = 0;
      sizeLeft -= n;
      walk.chunks++;
      walk.written += n;
      if (afterUnit) {
        ChunkReport report;
        report.header = ChunkHeader{static_cast<uint32_t>(n), h.storedLength, h.adler};
        report.produced = static_cast<uint32_t>(n);
        report.adler = h.adler;
        afterUnit(report);
      }
      if (sizeLeft > 0 && storedLeft == 0) return damage(walk, "block " + std::to_string(block + 1) + ": it is missing");
    }
    return walk;
  }

 private:
  static ChunkWalk& damage(ChunkWalk& walk, std::string problem) {
    walk.damaged = true;
    walk.problem = std::move(problem);
    return walk;
  }

  // Reads and decodes the block at in into data_; the reason when it is damaged.
  std::string readBlock(ByteInput& in, uint64_t storedLeft, SolidBlockHeader& h) {
    unsigned char raw[kSolidBlockHeaderSize];
    if (storedLeft < kSolidBlockHeaderSize || readFull(in, raw, kSolidBlockHeaderSize) < kSolidBlockHeaderSize)
      return "its header is cut off";
    h = decodeSolidBlockHeader(raw);
    if (h.filter != 0 || h.reserved[0] != 0 || h.reserved[1] != 0)
      return "its header asks for a filter this program does not have";
    if (h.uncompressedSize == 0 || h.uncompressedSize > kMaxSolidBlockSize)
      return "its size " + std::to_string(h.uncompressedSize) + " is not a block's size";
    if (h.storedLength > maxSolidStoredLength(h.uncompressedSize))
      return "its length " + std::to_string(h.storedLength) + " is more than its data can need";
    if (h.storedLength > storedLeft - kSolidBlockHeaderSize)
      return "its length " + std::to_string(h.storedLength) + " runs past the stored bytes";
    stream_.resize(h.storedLength);
    if (readFull(in, stream_.data(), stream_.size()) < stream_.size()) return "the stored bytes end inside it";
    data_.resize(h.uncompressedSize);
    size_t produced = 0;
    int status = twLzma2Decode(data_.data(), data_.size(), &produced, stream_.data(), stream_.size(),
                               h.dictionaryProperty);
    if (status == kTwLzma2NoMemory) throw std::bad_alloc();
    if (status != kTwLzma2Done) return describe(status);
    if (adler32(adler32(0L, Z_NULL, 0), data_.data(), static_cast<uInt>(data_.size())) != h.adler)
      return "its data does not match the Adler-32 in its header";
    return std::string();
  }

  std::vector<unsigned char> stream_;
  std::vector<unsigned char> data_;
  std::string keptKey_;  // where the block in data_ lies; empty when none is kept
  SolidBlockHeader keptHeader_;
};

}  // namespace

std::unique_ptr<EntryDecoder> makeSolidDecoder() { return std::make_unique<SolidDecoder>(); }

}  // namespace tw
