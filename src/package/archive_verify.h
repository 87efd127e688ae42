// Checks an archive entry without extracting it: reads its stored bytes across volumes and
// disk folders, inflates every chunk and compares each chunk header's Adler-32 and size with
// what its stream yields. (Extraction itself relies on the streams' own checks only.)
#pragma once

#include <cstdint>
#include <string>

#include "package/archive_index.h"

namespace tw {

struct EntryCheck {
  bool ok = false;
  std::string problem;  // what is wrong, when not ok
  uint32_t chunks = 0;
};

// sourceFolder holds the entry's volume (as ExtractArchiveEntry's sourceFolder). Throws
// IoError when a file that exists cannot be read.
EntryCheck verifyArchiveEntry(const std::string& sourceFolder, const IndexEntry& entry);

}  // namespace tw
