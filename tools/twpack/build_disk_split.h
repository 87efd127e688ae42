// Cutting one data stream into disk volumes: Disk1 holds setup.exe, the setup archive and
// Data.idx beside the first volume, so its volume is smaller; every later disk holds one
// volume of Disksize bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "package/archive_index.h"

namespace tw::twpack {

struct DiskSplit {
  std::vector<uint64_t> volumeSizes;  // bytes of Data.iyz, Data.i01, ... ; one per disk
  // For each entry: the volume its first byte lies in, and the offset there.
  std::vector<size_t> entryVolume;
  std::vector<uint64_t> entryOffset;
};

// entries hold offsets into the one stream of streamSize bytes. With cuts (ascending block
// starts of a solid archive) a volume ends only at a cut or at the stream's end, so no block
// spans two; the first volume may then be empty. An entry that starts exactly
// where a volume ends starts in the next one; an empty entry at the very end lies at the end
// of the last volume, so the file it names exists. Throws BuildError beyond 99 volumes.
DiskSplit splitIntoDisks(const std::vector<IndexEntry>& entries, uint64_t streamSize, uint64_t firstCapacity,
                         uint64_t capacity, const std::vector<uint64_t>& cuts = {});

// The most bytes Data.idx can take for these entries, whatever volume and offset each gets:
// every offset is counted with the digits of the largest offset a volume of diskSize allows.
uint64_t dataIndexSizeBound(const std::vector<IndexEntry>& entries, uint64_t diskSize);

// The index lines of the split, CR LF ended, volumes named after firstVolumeName.
std::string dataIndexText(const std::vector<IndexEntry>& entries, const DiskSplit& split,
                          const std::string& firstVolumeName);

}  // namespace tw::twpack
