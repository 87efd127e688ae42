// The decoder of solid entries: each block is read whole and decoded into a buffer of its
// size, which is also the stream's dictionary, or taken decoded from the workers that a
// reader handed it to ahead (block_workers.h). The block decoded last is kept, so the entries
// that follow it in the same block cost a copy. Memory of its own: one block's data and one
// block's stream, at most kMaxSolidBlockSize and its stored bound.
#include <algorithm>
#include <vector>

#include "package/block_workers.h"
#include "package/entry_decoder.h"
#include "package/solid_block.h"

namespace tw {

namespace {

class SolidDecoder : public EntryDecoder {
 public:
  explicit SolidDecoder(BlockWorkers* ahead) : ahead_(ahead) {}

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
      std::string key = source.empty() ? std::string() : solidBlockKey(source, static_cast<uint64_t>(entry.offset) + consumed);
      SolidBlockHeader h;
      DecodedBlock taken;
      if (!key.empty() && key == keptKey_) {
        h = keptHeader_;
        if (storedLeft < kSolidBlockHeaderSize + uint64_t{h.storedLength} ||
            !in.skip(kSolidBlockHeaderSize + uint64_t{h.storedLength}))
          return damage(walk, which + ": the stored bytes end inside it");
      } else if (!key.empty() && ahead_ && ahead_->has(key) && dropKept() && ahead_->take(key, taken)) {
        h = taken.header;
        std::string problem = storedLeft < kSolidBlockHeaderSize
                                  ? "its header is cut off"
                                  : checkSolidBlockHeader(h, storedLeft - kSolidBlockHeaderSize);
        if (problem.empty()) problem = taken.problem;
        if (problem.empty() && !in.skip(kSolidBlockHeaderSize + uint64_t{h.storedLength}))
          problem = "the stored bytes end inside it";
        if (!problem.empty()) return damage(walk, which + ": " + problem);
        data_ = std::move(taken.data);
        keptDecode_ = taken.decode;
        keptKey_ = key;
        keptHeader_ = h;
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
      const unsigned char* bytes = data_->data() + skip;
      Sha256 hashed;
      // An entry whole in a block decoded on a worker: hashed there, from this same buffer.
      if (walk.written == 0 && n == sizeLeft && ahead_ && !key.empty() && out.hashes() &&
          ahead_->takeHash(key, keptDecode_, skip, n, hashed))
        out.writeHashed(bytes, n, hashed);
      else
        out.write(bytes, n);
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
  // Frees the kept block before a decoded one comes in its place: never two at once.
  bool dropKept() {
    keptKey_.clear();
    keptDecode_ = 0;
    data_.reset();
    return true;
  }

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
    std::string problem = checkSolidBlockHeader(h, storedLeft - kSolidBlockHeaderSize);
    if (!problem.empty()) return problem;
    stream_.resize(h.storedLength);
    if (readFull(in, stream_.data(), stream_.size()) < stream_.size()) return "the stored bytes end inside it";
    // The buffer is reused unless a worker still hashes from it.
    keptDecode_ = 0;
    if (!data_ || data_.use_count() > 1) data_ = std::make_shared<std::vector<unsigned char>>();
    decodeSolidBlock(h, stream_.data(), stream_.size(), *data_, problem);
    return problem;
  }

  BlockWorkers* ahead_;
  std::vector<unsigned char> stream_;
  std::shared_ptr<std::vector<unsigned char>> data_;  // shared with a worker hashing its entries
  std::string keptKey_;  // where the block in data_ lies; empty when none is kept
  uint64_t keptDecode_ = 0;  // the workers' decode that gave data_; 0: this decoder's own
  SolidBlockHeader keptHeader_;
};

}  // namespace

std::string solidBlockKey(const std::string& volume, uint64_t offset) { return volume + "@" + std::to_string(offset); }

std::unique_ptr<EntryDecoder> makeSolidDecoder(BlockWorkers* ahead) { return std::make_unique<SolidDecoder>(ahead); }

}  // namespace tw
