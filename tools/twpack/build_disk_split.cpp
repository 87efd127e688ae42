#include "build_disk_split.h"

#include <algorithm>

#include "build_error.h"
#include "package/archive_volume.h"

namespace tw::twpack {

namespace {

constexpr size_t kMostVolumes = 99;  // the runtime's later-disk search ends at Disk99

size_t digits(uint64_t v) {
  size_t n = 1;
  while (v >= 10) {
    v /= 10;
    ++n;
  }
  return n;
}

std::string line(const IndexEntry& e, const std::string& archive, uint64_t offset) {
  IndexEntry placed = e;
  placed.archive = archive;
  placed.offset = static_cast<int32_t>(offset);
  return formatIndexLine(placed);
}

}  // namespace

DiskSplit splitIntoDisks(const std::vector<IndexEntry>& entries, uint64_t streamSize, uint64_t firstCapacity,
                         uint64_t capacity, const std::vector<uint64_t>& cuts) {
  DiskSplit split;
  // The end of a volume that begins at start and may hold room bytes.
  auto endOf = [&](uint64_t start, uint64_t room) {
    uint64_t end = std::min(streamSize, start + room);
    if (end == streamSize || cuts.empty()) return end;
    auto after = std::upper_bound(cuts.begin(), cuts.end(), end);
    return after == cuts.begin() ? start : std::max(start, *(after - 1));
  };
  uint64_t at = endOf(0, firstCapacity);
  split.volumeSizes.push_back(at);
  while (at < streamSize) {
    uint64_t end = endOf(at, capacity);
    if (end == at)
      throw BuildError("a block of the data does not fit on a disk of " + std::to_string(capacity) + " bytes");
    split.volumeSizes.push_back(end - at);
    at = end;
  }
  if (split.volumeSizes.size() > kMostVolumes)
    throw BuildError("the data needs " + std::to_string(split.volumeSizes.size()) + " disks of " +
                     std::to_string(capacity) + " bytes; at most 99 are possible: raise Disksize");

  std::vector<uint64_t> starts;
  uint64_t from = 0;
  for (uint64_t size : split.volumeSizes) {
    starts.push_back(from);
    from += size;
  }
  for (const IndexEntry& e : entries) {
    const uint64_t offset = static_cast<uint64_t>(e.offset);
    size_t v = split.volumeSizes.size() - 1;
    for (size_t k = 0; k < split.volumeSizes.size(); ++k) {
      if (offset < starts[k] + split.volumeSizes[k]) {
        v = k;
        break;
      }
    }
    split.entryVolume.push_back(v);
    split.entryOffset.push_back(offset - starts[v]);
  }
  return split;
}

uint64_t dataIndexSizeBound(const std::vector<IndexEntry>& entries, uint64_t diskSize) {
  uint64_t total = 0;
  const std::string widest = "Data.i99";
  for (const IndexEntry& e : entries) {
    IndexEntry copy = e;
    copy.offset = 0;
    total += line(copy, widest, 0).size() - 1 + digits(diskSize);
  }
  return total;
}

std::string dataIndexText(const std::vector<IndexEntry>& entries, const DiskSplit& split,
                          const std::string& firstVolumeName) {
  std::string text;
  for (size_t i = 0; i < entries.size(); ++i)
    text += line(entries[i], volumeNameAt(firstVolumeName, static_cast<int>(split.entryVolume[i])), split.entryOffset[i]);
  return text;
}

}  // namespace tw::twpack
