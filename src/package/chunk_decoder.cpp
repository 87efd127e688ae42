// The decoder of chunked entries: chunk_inflater.h does the work.
#include "package/chunk_inflater.h"

namespace tw {

namespace {

class ChunkDecoder : public EntryDecoder {
 public:
  explicit ChunkDecoder(bool computeAdler) : inflater_(computeAdler) {}
  ChunkWalk decode(ByteInput& in, uint64_t storedBytes, const IndexEntry& entry, ByteOutput& out,
                   const UnitDone& afterUnit, const std::string&) override {
    uint64_t size = entry.size > 0 ? static_cast<uint64_t>(entry.size) : 0;
    return inflater_.inflateEntry(in, storedBytes, size, out, afterUnit);
  }

 private:
  ChunkInflater inflater_;
};

}  // namespace

std::unique_ptr<EntryDecoder> makeChunkDecoder(bool computeAdler) { return std::make_unique<ChunkDecoder>(computeAdler); }

}  // namespace tw
