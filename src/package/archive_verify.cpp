#include "package/archive_verify.h"

#include <algorithm>
#include <optional>

#include "package/archive_volume.h"
#include "package/entry_decoder.h"
#include "util/file_io.h"
#include "util/path.h"
#include "util/sha256.h"

namespace tw {

namespace {

// The entry's stored bytes, volume after volume, as extraction finds them.
class VolumeChainInput : public ByteInput {
 public:
  VolumeChainInput(File first, uint64_t left) : volume_(std::move(first)), left_(left) {}

  // n must be above 0, because an empty read is taken as the end of the volume. Results shorter
  // than n are normal there; 0 means that the stored bytes are used up or the next volume is
  // missing.
  size_t read(void* buffer, size_t n) override {
    if (left_ == 0) return 0;
    for (;;) {
      size_t got = volume_.read(buffer, static_cast<size_t>(std::min<uint64_t>(n, left_)));
      if (got > 0) {
        left_ -= got;
        return got;
      }
      if (!nextVolume()) return 0;
    }
  }

  const std::string& missing() const { return missing_; }

 private:
  bool nextVolume() {
    std::string here;
    // The search starts from the volume now open, so the chain carries on from the disk folder
    // where that one was found.
    std::optional<std::string> next = findNextVolume(volume_.path(), here);
    if (!next) {
      missing_ = here;
      return false;
    }
    volume_ = File::open(*next, OpenMode::Read);
    return true;
  }

  File volume_;
  uint64_t left_;
  std::string missing_;
};

// Keeps nothing of the decoded bytes but, when asked, their hash.
class Discard : public ByteOutput {
 public:
  explicit Discard(Sha256* sha) : sha_(sha) {}
  void write(const void* data, size_t n) override {
    if (sha_) sha_->update(data, n);
  }

 private:
  Sha256* sha_;
};

bool negativeField(const IndexEntry& entry) { return entry.offset < 0 || entry.storedSize < 0 || entry.size < 0; }

constexpr char kNegativeField[] = "its index line holds a negative number";

}  // namespace

EntryCheck verifyArchiveEntry(const std::string& sourceFolder, const IndexEntry& entry, Sha256* sha) {
  EntryCheck check;
  if (negativeField(entry)) {
    check.problem = kNegativeField;
    return check;
  }
  std::string dataPath = withTrailingSeparator(sourceFolder) + entry.archive;
  if (!fileExists(dataPath)) {
    std::optional<std::string> later = FindArchiveOnLaterDisk(dataPath);
    if (!later) {
      check.problem = "its data file " + dataPath + " is missing";
      return check;
    }
    dataPath = *later;
  }
  File volume = File::open(dataPath, OpenMode::Read);
  if (static_cast<uint64_t>(entry.offset) > volume.size()) {
    check.problem = "its offset lies past the end of " + dataPath;
    return check;
  }
  volume.seek(static_cast<uint64_t>(entry.offset));
  VolumeChainInput in(std::move(volume), static_cast<uint64_t>(entry.storedSize));
  EntryDecoders decoders(true);
  check = verifyEntryBytes(in, entry, decoders, std::string(), sha);
  if (check.damaged && !in.missing().empty()) check.problem = "it continues in " + in.missing() + ", which is missing";
  return check;
}

EntryCheck verifyEntryBytes(ByteInput& in, const IndexEntry& entry, EntryDecoders& decoders, const std::string& source,
                            Sha256* sha) {
  EntryCheck check;
  if (negativeField(entry)) {
    check.problem = kNegativeField;
    return check;
  }
  Discard out(sha);
  std::string mismatch;
  ChunkWalk walk = decoders.forEntry(entry).decode(in, static_cast<uint64_t>(entry.storedSize), entry, out,
                                         [&](const ChunkReport& r) {
                                           if (!mismatch.empty()) return;
                                           std::string which = "chunk " + std::to_string(check.chunks + 1);
                                           if (r.produced != r.header.uncompressedSize)
                                             mismatch = which + ": its stream yields " + std::to_string(r.produced) +
                                                        " bytes, its header says " +
                                                        std::to_string(r.header.uncompressedSize);
                                           else if (r.adler != r.header.adler)
                                             mismatch = which + ": the Adler-32 in its header does not match its data";
                                           ++check.chunks;
                                         }, source);
  check.chunks = walk.chunks;
  if (walk.damaged) {
    check.damaged = true;
    check.problem = walk.problem;
    return check;
  }
  if (!mismatch.empty()) {
    check.problem = mismatch;
    return check;
  }
  if (walk.written != static_cast<uint64_t>(entry.size)) {
    check.problem = "its chunks hold " + std::to_string(walk.written) + " bytes, its index line says " +
                    std::to_string(entry.size);
    return check;
  }
  check.ok = true;
  return check;
}

}  // namespace tw
