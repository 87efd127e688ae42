#include "package/archive_extract.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "package/archive_format.h"
#include "package/archive_index.h"
#include "package/archive_volume.h"
#include "package/block_workers.h"
#include "package/entry_decoder.h"
#include "package/solid_block.h"
#include "util/file_io.h"
#include "util/path.h"
#include "util/sha256.h"
#include "util/text.h"
#include "util/threads.h"

namespace tw {

uint64_t decodeMemoryBound(unsigned workers) {
  const uint64_t largest = uint64_t{kMaxSolidBlockSize} + maxSolidStoredLength(kMaxSolidBlockSize);
  return std::max<uint64_t>(uint64_t{workers} * kDecodeBudgetPerWorker, largest) + largest;
}

unsigned decodeWorkers() { return std::min(processorCount(), kMaxDecodeWorkers); }

const char* describeExtractResult(ExtractResult result) {
  switch (result) {
    case ExtractResult::Extracted: return "the entry was extracted";
    case ExtractResult::TargetExists: return "the target file already exists";
    case ExtractResult::VolumeNeeded: return "the entry continues in a volume that is not present";
    case ExtractResult::IndexMissing: return "the index file does not exist";
    case ExtractResult::ArchiveMissing: return "the data file is neither in the source folder nor on a later disk";
    case ExtractResult::EntryMissing: return "the index has no entry of that name";
    case ExtractResult::Busy: return "another extraction is running";
    case ExtractResult::IndexUnreadable: return "the index file cannot be opened";
    case ExtractResult::Damaged: return "the data is damaged";
    case ExtractResult::DiskFull: return "the disk is full";
    case ExtractResult::DigestMismatch: return "the extracted bytes are not those the package's SHA-256 record names";
  }
  return "unknown result";
}

namespace {

// Entries smaller than this are hashed by the writer: it costs less than keeping track of them.
constexpr uint64_t kHashOnWorkerMin = 4096;

class FileInput : public ByteInput {
 public:
  explicit FileInput(File& f) : f_(f) {}
  size_t read(void* buffer, size_t n) override { return f_.read(buffer, n); }
  bool skip(uint64_t n) override {
    uint64_t to = f_.position() + n;
    if (to > f_.size()) return false;
    f_.seek(to);
    return true;
  }

 private:
  File& f_;
};

class FileOutput : public ByteOutput {
 public:
  explicit FileOutput(File& f) : f_(f) {}
  void write(const void* data, size_t n) override { f_.write(data, n); }

 private:
  File& f_;
};

// Hashes what it passes on to the file.
class HashingOutput : public ByteOutput {
 public:
  HashingOutput(ByteOutput& to, Sha256& sha) : to_(to), sha_(sha) {}
  void write(const void* data, size_t n) override {
    fresh_ = false;
    sha_.update(data, n);
    to_.write(data, n);
  }
  bool hashes() const override { return true; }
  void writeHashed(const void* data, size_t n, const Sha256& hashed) override {
    if (fresh_)
      sha_ = hashed;
    else
      sha_.update(data, n);
    fresh_ = false;
    to_.write(data, n);
  }

 private:
  ByteOutput& to_;
  Sha256& sha_;
  bool fresh_ = true;  // nothing given yet
};

}  // namespace

// The constructor and destructor are defined here because the header only declares ChunkInflater,
// and destroying the unique_ptr needs the complete type.
ArchiveExtractor::ArchiveExtractor() = default;
ArchiveExtractor::~ArchiveExtractor() = default;

// What one call holds open and knows, so that the clean-up can find it on any outcome.
struct ArchiveExtractor::Run {
  std::string indexPath;
  bool timeSet = false;  // the target's time stamp is set already
  bool scratchUsed = false;  // this call made or opened the scratch file
  bool targetMade = false;  // this call made the target (no one else's file is touched)
  bool resume = false;
  File index;
  File volume;
  File scratch;
  File target;
  std::string tempPath;
  std::string targetPath;
  IndexEntry entry;
  std::string dataPath;
  const std::string* digest = nullptr;  // what the record vouches for, when it names the entry
  std::string volumePath;   // the volume r.volume reads, by its own path
  uint64_t volumeBase = 0;  // where that volume begins in r.volume's file
};

struct ArchiveExtractor::OpenVolume {
  File file;
  uint64_t base = 0;
  uint64_t size = 0;
};

void ArchiveExtractor::mapVolume(const std::string& volumePath, const std::string& containerPath, uint64_t offset,
                                 uint64_t size) {
  mapped_[asciiLower(volumePath)] = MappedVolume{containerPath, offset, size};
}

bool ArchiveExtractor::volumeExists(const std::string& path) const {
  return mapped_.count(asciiLower(path)) || fileExists(path);
}

ArchiveExtractor::OpenVolume ArchiveExtractor::openVolume(const std::string& path) const {
  OpenVolume v;
  auto it = mapped_.find(asciiLower(path));
  if (it == mapped_.end()) {
    v.file = File::open(path, OpenMode::Read);
    v.size = v.file.size();
    return v;
  }
  v.file = File::open(it->second.container, OpenMode::Read);
  v.base = it->second.offset;
  // A container shorter than its map holds only what it holds.
  const uint64_t length = v.file.size();
  v.size = v.base >= length ? 0 : std::min(it->second.size, length - v.base);
  v.file.seek(v.base);
  return v;
}

std::optional<std::string> ArchiveExtractor::nextVolumeOf(const std::string& path, std::string& besideIt) const {
  const std::string beside = folderOf(path) + nextVolumeName(fileNameOf(path));
  if (mapped_.count(asciiLower(beside))) {
    besideIt = beside;
    return beside;
  }
  return findNextVolume(path, besideIt);
}

ExtractResult ArchiveExtractor::ExtractArchiveEntry(const std::string& indexPath, const std::string& sourceFolder,
                                                    const std::string& entryName, const std::string& tempPath,
                                                    const std::string& targetPath, bool resume, int32_t& bytesDone,
                                                    const Pump& pump) {
  if (busy_) return ExtractResult::Busy;
  busy_ = true;
  currentEntrySize_ = 0;
  bytesDone = 0;
  Run r;
  r.indexPath = indexPath;
  r.tempPath = tempPath;
  r.targetPath = targetPath;
  r.resume = resume;
  ExtractResult result;
  try {
    result = run(r, indexPath, sourceFolder, entryName, resume, bytesDone, pump);
  } catch (...) {
    cleanUp(r, ExtractResult::Damaged);
    throw;
  }
  cleanUp(r, result);
  return result;
}

ExtractResult ArchiveExtractor::run(Run& r, const std::string& indexPath, const std::string& sourceFolder,
                                    const std::string& entryName, bool resume, int32_t& bytesDone,
                                    const Pump& pump) {
  damage_.clear();
  if (!pathExists(indexPath)) return ExtractResult::IndexMissing;
  if (!resume && pathExists(r.targetPath)) return ExtractResult::TargetExists;
  std::optional<std::string> line;
  if (indexPath == heldIndexPath_ && entryName.find(kIndexFieldSeparator) == std::string::npos) {
    auto it = heldLines_.find(asciiLower(entryName));
    if (it != heldLines_.end()) line = it->second;
  } else {
    if (!r.index.tryOpen(indexPath, OpenMode::Read)) return ExtractResult::IndexUnreadable;
    line = findIndexLine(r.index, entryName);
  }
  if (!line) return ExtractResult::EntryMissing;
  r.entry = parseIndexLine(*line, indexPath);
  currentEntrySize_ = r.entry.size;
  r.digest = digests_.forEntry(indexPath, r.entry.name);

  r.dataPath = withTrailingSeparator(sourceFolder) + r.entry.archive;
  if (!resume && !volumeExists(r.dataPath)) {
    std::optional<std::string> later = FindArchiveOnLaterDisk(r.dataPath);
    if (!later) return ExtractResult::ArchiveMissing;
    r.dataPath = *later;
  }
  if (!resume && directReads_) {
    // An entry that lies whole in a volume at hand needs no scratch copy: it inflates
    // straight from the volume. While an index is held, so is the volume last read.
    const bool holding = !heldIndexPath_.empty();
    uint64_t volumeBase = 0, volumeSize = 0;
    if (!holding || !heldVolume_.isOpen() || heldVolumePath_ != r.dataPath) {
      OpenVolume v = openVolume(r.dataPath);
      volumeBase = v.base;
      volumeSize = v.size;
      if (holding) {
        heldVolume_ = std::move(v.file);
        heldVolumePath_ = r.dataPath;
        heldVolumeBase_ = v.base;
        heldVolumeSize_ = v.size;
      } else {
        r.volume = std::move(v.file);
      }
    } else {
      volumeBase = heldVolumeBase_;
      volumeSize = heldVolumeSize_;
    }
    File& volume = holding ? heldVolume_ : r.volume;
    if (r.entry.offset < 0)
      throw IndexFormatError(r.indexPath, r.entry.name, "the offset " + std::to_string(r.entry.offset) + " is negative");
    if (static_cast<uint64_t>(r.entry.offset) + static_cast<uint64_t>(std::max<int32_t>(r.entry.storedSize, 0)) <=
        volumeSize) {
      volume.seek(volumeBase + static_cast<uint64_t>(r.entry.offset));
      // Only while the index is held does a place in a volume keep its bytes.
      const std::string source = holding ? r.dataPath : std::string();
      if (holding && r.entry.codec == Codec::Lzma2) readAhead(sourceFolder, entryName);
      return inflateInto(r, volume, static_cast<uint64_t>(std::max<int32_t>(r.entry.storedSize, 0)), bytesDone, pump,
                         source);
    }
    r.volume.close();
  }
  ExtractResult copied = copyStoredBytes(r, resume);
  if (copied != ExtractResult::Extracted) return copied;
  r.volume.close();
  r.scratch.close();
  r.scratch = File::open(r.tempPath, OpenMode::ReadOwn);
  return inflateInto(r, r.scratch, r.scratch.size(), bytesDone, pump, std::string());
}

ExtractResult ArchiveExtractor::copyStoredBytes(Run& r, bool resume) {
  int64_t available;
  int64_t remaining;
  auto useVolume = [&](const std::string& path) {
    OpenVolume v = openVolume(path);
    r.volume = std::move(v.file);
    r.volumePath = path;
    r.volumeBase = v.base;
    return static_cast<int64_t>(v.size);
  };
  if (!resume) {
    const int64_t volumeSize = useVolume(r.dataPath);
    if (r.entry.offset < 0)
      throw IndexFormatError(r.indexPath, r.entry.name, "the offset " + std::to_string(r.entry.offset) + " is negative");
    r.volume.seek(r.volumeBase + static_cast<uint64_t>(r.entry.offset));
    available = volumeSize - r.entry.offset;
    remaining = r.entry.storedSize;
    r.scratchUsed = true;
    r.scratch = File::open(r.tempPath, OpenMode::Replace);
  } else {
    available = useVolume(pendingVolumePath_);
    remaining = pendingBytes_;
    r.scratchUsed = true;
    r.scratch = File::open(r.tempPath, OpenMode::UpdateOwn);
    r.scratch.seekToEnd();
  }

  std::vector<char> block(kCopyBlockSize);
  for (;;) {
    pendingVolumePath_ = r.volumePath;
    int64_t n = std::max<int64_t>(0, std::min(remaining, available));
    // Failed reads and writes other than a full disk are not reported here: the scratch file
    // then lacks bytes, and the inflate stage refuses it as damage.
    bool readable = true;
    for (int64_t left = n; left > 0 && readable;) {
      size_t want = static_cast<size_t>(std::min<int64_t>(left, kCopyBlockSize));
      size_t got = 0;
      try {
        while (got < want) {
          size_t k = r.volume.read(block.data() + got, want - got);
          if (k == 0) break;
          got += k;
        }
      } catch (const IoError&) {
        readable = false;
      }
      if (got < want) readable = false;
      try {
        r.scratch.write(block.data(), got);
      } catch (const IoError& e) {
        if (e.diskFull()) return ExtractResult::DiskFull;
      }
      left -= static_cast<int64_t>(want);
    }
    remaining -= n;
    if (remaining <= 0) return ExtractResult::Extracted;

    std::string nextHere;
    std::optional<std::string> next = nextVolumeOf(r.volumePath, nextHere);
    if (!next) {
      pendingVolumePath_ = nextHere;
      pendingBytes_ = static_cast<int32_t>(remaining);
      return ExtractResult::VolumeNeeded;
    }
    r.volume.close();
    available = useVolume(*next);
  }
}

ExtractResult ArchiveExtractor::inflateInto(Run& r, File& source, uint64_t stored, int32_t& bytesDone,
                                            const Pump& pump, const std::string& sourceKey) {
  // Never through a link someone put at the name first: a new file where no name is, or, on a
  // resumed call (which takes no notice of an existing target), in place of what is there.
  if (r.resume)
    r.target = File::open(r.targetPath, OpenMode::Replace);
  else if (r.target.createNew(r.targetPath) == File::Made::NameTaken)
    return ExtractResult::TargetExists;
  r.targetMade = true;
  FileInput in(source);
  FileOutput file(r.target);
  Sha256 sha;
  HashingOutput hashing(file, sha);
  ByteOutput& out = r.digest ? static_cast<ByteOutput&>(hashing) : file;
  if (!decoders_) decoders_ = std::make_unique<EntryDecoders>(false, ahead_.get());
  EntryDecoder& decoder = decoders_->forEntry(r.entry);
  try {
    ChunkWalk walk = decoder.decode(in, stored, r.entry, out, [&](const ChunkReport& chunk) {
      bytesDone += static_cast<int32_t>(chunk.header.uncompressedSize);
      if (pump) pump();
    }, sourceKey);
    if (walk.damaged) {
      // The damaged chunk may have written part of itself; the target keeps the chunks before it.
      r.target.truncate(walk.written);
      r.target.close();
      damage_ = walk.problem;
      return ExtractResult::Damaged;
    }
    if (r.digest && sha.hexDigest() != *r.digest) {
      // Whole, but not what was packed: nothing of it may stand as if it were good.
      r.target.close();
      r.target = File();
      deleteFile(r.targetPath);
      damage_ = "SHA-256 " + sha.hexDigest() + ", recorded " + *r.digest;
      return ExtractResult::DigestMismatch;
    }
    // The time stamp goes on through the open handle; the clean-up need not open it again.
    if (r.entry.time != 0) r.timeSet = r.target.setLastWriteTimeFromDos(static_cast<uint32_t>(r.entry.time));
    r.target.close();
  } catch (const IoError& e) {
    // The target's disk is full: as when the scratch copy fills it, with no target left.
    if (!e.diskFull() || e.path() != r.targetPath) throw;
    r.target = File();
    deleteFile(r.targetPath);
    return ExtractResult::DiskFull;
  }
  return ExtractResult::Extracted;
}

bool ArchiveExtractor::holdIndex(const std::string& indexPath, OpenMode mode) {
  releaseIndex();
  File index;
  if (!index.tryOpen(indexPath, mode)) return false;
  IndexLineReader reader(index);
  std::string line;
  while (reader.next(line)) {
    size_t star = line.find(kIndexFieldSeparator);
    if (star == std::string::npos) continue;
    // The first line of a name wins, as in a search from the top.
    heldLines_.emplace(asciiLower(std::string_view(line).substr(0, star)), line);
  }
  heldIndexPath_ = indexPath;
  return true;
}

void ArchiveExtractor::releaseIndex() {
  heldIndexPath_.clear();
  decoders_.reset();  // a block kept from this index must not answer for another
  endPlan();
  scratchGone_.clear();
  heldLines_.clear();
  heldVolume_ = File();
  heldVolumePath_.clear();
}

void ArchiveExtractor::endPlan() {
  ahead_.reset();
  plan_.clear();
  planAt_ = planAhead_ = 0;
  aheadVolume_ = File();
  aheadVolumePath_.clear();
}

void ArchiveExtractor::planEntries(const std::vector<std::string>& names, unsigned workers) {
  decoders_.reset();
  endPlan();
  aheadPeak_ = 0;
  if (heldIndexPath_.empty() || names.empty()) return;
  for (const std::string& n : names) plan_.push_back(asciiLower(n));
  ahead_ = std::make_unique<BlockWorkers>(workers, std::max(workers, 1u) * kDecodeBudgetPerWorker);
}

void ArchiveExtractor::readAhead(const std::string& sourceFolder, const std::string& entryName) {
  if (!ahead_) return;
  const std::string lower = asciiLower(entryName);
  for (size_t i = planAt_; i < plan_.size(); ++i) {
    if (plan_[i] == lower) {
      planAt_ = i;
      break;
    }
  }
  ahead_->dropBefore(planAt_);
  planAhead_ = std::max(planAhead_, planAt_);
  try {
    while (planAhead_ < plan_.size() && aheadBlocks(sourceFolder, planAhead_)) ++planAhead_;
  } catch (const std::exception&) {
    // What cannot be read ahead (a volume that fails, no memory) is read when its entry comes.
    planAhead_ = plan_.size();
  }
  aheadPeak_ = std::max(aheadPeak_, ahead_->peakBytes());
}

// Hands the blocks plan entry `at` needs to the workers; false when the budget has no room
// for the next one (the entry is tried again at the next call).
bool ArchiveExtractor::aheadBlocks(const std::string& sourceFolder, size_t at) {
  auto line = heldLines_.find(plan_[at]);
  if (line == heldLines_.end()) return true;
  IndexEntry e;
  try {
    e = parseIndexLine(line->second);
  } catch (const IndexFormatError&) {
    return true;
  }
  if (e.codec != Codec::Lzma2 || e.size <= 0 || e.offset < 0 || e.storedSize <= 0) return true;
  const std::string path = withTrailingSeparator(sourceFolder) + e.archive;
  if (path != aheadVolumePath_) {
    aheadVolume_ = File();
    aheadVolumePath_.clear();
    // Only volumes at hand: asking for a disk is the entry's own business, when it comes.
    if (!volumeExists(path)) return true;
    OpenVolume v = openVolume(path);
    aheadVolume_ = std::move(v.file);
    aheadVolumePath_ = path;
    aheadVolumeBase_ = v.base;
    aheadVolumeSize_ = v.size;
  }
  auto readAt = [&](uint64_t pos, unsigned char* p, size_t n) {
    aheadVolume_.seek(aheadVolumeBase_ + pos);
    size_t got = 0;
    while (got < n) {
      size_t k = aheadVolume_.read(p + got, n - got);
      if (k == 0) break;
      got += k;
    }
    return got == n;
  };
  uint64_t pos = static_cast<uint64_t>(e.offset);
  uint64_t storedLeft = static_cast<uint64_t>(e.storedSize);
  // One that goes on in the next volume is copied to the scratch file first, and decoded there.
  if (pos + storedLeft > aheadVolumeSize_) return true;
  uint64_t skip = e.skip;
  uint64_t sizeLeft = static_cast<uint64_t>(e.size);
  // A block that is not what it should be is left to the entry's own reading, which names it.
  while (sizeLeft > 0 && storedLeft >= kSolidBlockHeaderSize) {
    unsigned char raw[kSolidBlockHeaderSize];
    if (pos + kSolidBlockHeaderSize > aheadVolumeSize_ || !readAt(pos, raw, sizeof raw)) return true;
    const SolidBlockHeader h = decodeSolidBlockHeader(raw);
    if (!checkSolidBlockHeader(h, storedLeft - kSolidBlockHeaderSize).empty()) return true;
    const uint64_t whole = kSolidBlockHeaderSize + uint64_t{h.storedLength};
    if (pos + whole > aheadVolumeSize_) return true;
    const std::string key = solidBlockKey(path, pos);
    if (skip < h.uncompressedSize) {
      if (ahead_->has(key) || ahead_->takenLast(key)) {
        ahead_->neededBy(key, at);
      } else {
        if (!ahead_->room(whole - kSolidBlockHeaderSize + h.uncompressedSize)) return false;
        std::vector<unsigned char> stream(h.storedLength);
        if (!readAt(pos + kSolidBlockHeaderSize, stream.data(), stream.size())) return true;
        ahead_->submit(key, h, std::move(stream), at);
      }
      // An entry the record vouches for, whole in this block, is hashed by its worker.
      if (sizeLeft == static_cast<uint64_t>(e.size) && sizeLeft <= h.uncompressedSize - skip &&
          sizeLeft >= kHashOnWorkerMin && digests_.forEntry(heldIndexPath_, e.name))
        ahead_->wantHash(key, skip, sizeLeft);
      const uint64_t n = std::min<uint64_t>(h.uncompressedSize - skip, sizeLeft);
      sizeLeft -= n;
      skip = 0;
    } else {
      skip -= h.uncompressedSize;
    }
    pos += whole;
    storedLeft -= whole;
  }
  return true;
}

void ArchiveExtractor::cleanUp(Run& r, ExtractResult result) noexcept {
  // Closing here reports nothing: the inflate stage closed the target itself where it counts.
  r.index = File();
  r.volume = File();
  r.scratch = File();
  r.target = File();
  try {
    if (r.targetMade && r.entry.time != 0 && !r.timeSet && fileExists(r.targetPath))
      setLastWriteTimeFromDos(r.targetPath, static_cast<uint32_t>(r.entry.time));
  } catch (...) {
  }
  try {
    const bool holding = !heldIndexPath_.empty();
    if (result == ExtractResult::VolumeNeeded) {
      scratchGone_.clear();
    } else if (!holding || r.scratchUsed || scratchGone_ != r.tempPath) {
      const bool deleted = deleteFile(r.tempPath);
      if (holding) scratchGone_ = deleted || !pathExists(r.tempPath) ? r.tempPath : std::string();
    }
  } catch (...) {
    scratchGone_.clear();
  }
  busy_ = false;
}

}  // namespace tw
