// Checks an archive entry without extracting it: reads its stored bytes across volumes and
// disk folders, inflates every chunk and compares each chunk header's Adler-32 and size with
// what its stream yields. (Extraction itself relies on the streams' own checks only.)
#pragma once

#include <cstdint>
#include <string>

#include "package/archive_index.h"

namespace tw {

class ByteInput;
class EntryDecoders;
class Sha256;

struct EntryCheck {
  bool ok = false;
  bool damaged = false;  // a unit failed to decode (not only a header or size that disagrees)
  std::string problem;  // what is wrong, when not ok
  uint32_t chunks = 0;
};

// sourceFolder holds the entry's volume (as ExtractArchiveEntry's sourceFolder). Throws
// IoError when a file that exists cannot be read. sha, when given, receives the entry's bytes
// as they decode, the same bytes an extraction writes.
EntryCheck verifyArchiveEntry(const std::string& sourceFolder, const IndexEntry& entry, Sha256* sha = nullptr);

// The same over the entry's stored bytes read from in, wherever they lie (placed at the
// entry's first stored byte), through the caller's decoders (made with computeAdler; source as
// for EntryDecoder::decode, so that entries of one solid block decode it once).
EntryCheck verifyEntryBytes(ByteInput& in, const IndexEntry& entry, EntryDecoders& decoders, const std::string& source,
                            Sha256* sha = nullptr);

}  // namespace tw
