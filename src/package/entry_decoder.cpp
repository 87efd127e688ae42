#include "package/entry_decoder.h"

#include <algorithm>

namespace tw {

bool ByteInput::skip(uint64_t n) {
  unsigned char buffer[4096];
  while (n > 0) {
    size_t got = read(buffer, static_cast<size_t>(std::min<uint64_t>(n, sizeof buffer)));
    if (got == 0) return false;
    n -= got;
  }
  return true;
}

size_t readFull(ByteInput& in, unsigned char* p, size_t n) {
  size_t got = 0;
  while (got < n) {
    size_t k = in.read(p + got, n - got);
    if (k == 0) break;
    got += k;
  }
  return got;
}

EntryDecoder& EntryDecoders::forEntry(const IndexEntry& entry) {
  if (entry.codec == Codec::Lzma2) {
    if (!solid_) solid_ = makeSolidDecoder(ahead_);
    return *solid_;
  }
  if (!chunks_) chunks_ = makeChunkDecoder(computeAdler_);
  return *chunks_;
}

}  // namespace tw
