// ExtractArchiveEntry: extracts one named entry of an archive (see archive_format.h) into a
// file, following the data file across volumes and disk folders.
//
// An entry that lies whole in a volume at hand inflates straight from it, chunk by chunk, into
// the target. Any other entry (one that goes on in a later volume, or a resumed one) is first
// copied, in 131,072-byte blocks, into a scratch file (this lets an entry span volumes on disks
// that are not all present at once), which then inflates into the target. Memory stays at one
// copy block plus the decoder's buffers (chunk_inflater.h: under 512 KiB for chunks of the
// writer's size, a larger chunk and its stream at once; one block and its stream for solid
// entries, solid_decoder.cpp), whatever the entry's size; with a plan of entries
// (planEntries), the blocks decoded ahead besides, within decodeMemoryBound.
//
// Results are codes (ExtractResult); only a malformed number in the entry's index line
// (IndexFormatError) and I/O failures of the inflate stage (IoError: the target cannot be
// created or written, the volume or scratch file cannot be read) are raised, after the
// clean-up. A disk that becomes full while the target is written gives DiskFull, as one that
// fills while the scratch file is written does, and no target is left.
//
// The clean-up runs on every outcome of a call that got past the busy test: every file is
// closed; when the target exists and can be opened for writing its last-write time is set from
// the entry's time stamp (a time stamp of 0 changes nothing); the scratch file is deleted
// unless the result is VolumeNeeded (while an index is held, the scratch file is the
// extractor's alone: once it is gone, it is looked for again only after a call that used it);
// the busy flag is cleared.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <map>
#include <vector>

#include "package/entry_digests.h"
#include "util/file_io.h"

namespace tw {

// Blocks decoded at once ahead of the writing; each holds a block's data and stream.
constexpr unsigned kMaxDecodeWorkers = 4;
// The blocks decoded ahead, with their streams, stay under this, per worker.
constexpr uint64_t kDecodeBudgetPerWorker = 80u << 20;
// What solid entries may hold at once with this many workers: the blocks ahead (their
// budget, or one largest block and its stream when nothing else is held) and the reader's own
// block and stream.
uint64_t decodeMemoryBound(unsigned workers);
// The workers a plan starts on this machine.
unsigned decodeWorkers();

enum class ExtractResult : int {
  Extracted = 1,        // the target is complete
  TargetExists = 2,     // the target exists and resume is false; it is untouched
  VolumeNeeded = 4,     // the entry goes on in a volume that is not there: PendingVolumePath
                        // names it, PendingBytes says how many stored bytes are still to come;
                        // the scratch file holds what was copied, the target is not created
  IndexMissing = 5,     // the index file does not exist
  ArchiveMissing = 6,   // the entry's volume is neither in the source folder nor on a later disk
  EntryMissing = 7,     // no line of the index carries the name
  Busy = 8,             // another extraction is running; nothing at all was changed
  IndexUnreadable = 9,  // the index exists but cannot be opened
  Damaged = 10,         // a chunk or block fails to decode; the target holds the units before it
  DiskFull = 11,        // the disk became full while the scratch file or the target was
                        // written; no target is left
  DigestMismatch = 12,  // the bytes written are not those the SHA-256 record vouches for; no
                        // target is left
};

// A few words for a code, for messages: "the entry was extracted", "the disk is full", ...
const char* describeExtractResult(ExtractResult result);

// The extraction routine and its state. The program owns one object for the whole run.
class EntryDecoders;
class BlockWorkers;

class ArchiveExtractor {
 public:
  using Pump = std::function<void()>;

  ArchiveExtractor();
  ~ArchiveExtractor();
  ArchiveExtractor(const ArchiveExtractor&) = delete;
  ArchiveExtractor& operator=(const ArchiveExtractor&) = delete;

  // indexPath: the index to search. sourceFolder: the folder of the data files (a trailing
  // separator is added when absent). entryName: the name to look up (first line whose name
  // equals it, ASCII case ignored). tempPath: the scratch file. targetPath: the file to make.
  // resume: false normally; true to go on after VolumeNeeded, with the same arguments, once
  // PendingVolumePath exists. bytesDone: set to 0, then increased by each chunk's size as soon
  // as that chunk is written; pump runs after every chunk.
  ExtractResult ExtractArchiveEntry(const std::string& indexPath, const std::string& sourceFolder,
                                    const std::string& entryName, const std::string& tempPath,
                                    const std::string& targetPath, bool resume, int32_t& bytesDone,
                                    const Pump& pump);

  // 0 at the start of every call, then the entry's uncompressed size once its line is read.
  int32_t CurrentEntrySize() const { return currentEntrySize_; }
  // The volume being read; after VolumeNeeded the full path of the volume needed next.
  const std::string& PendingVolumePath() const { return pendingVolumePath_; }
  // After VolumeNeeded, the stored bytes of the entry still to be copied.
  int32_t PendingBytes() const { return pendingBytes_; }
  bool busy() const { return busy_; }
  // Why the last Damaged result came about ("chunk 3: the stream is damaged"), for messages.
  const std::string& damage() const { return damage_; }
  // Reads the index at indexPath once and answers the later calls for that path from memory
  // (the same first line of a name, ASCII case ignored), until releaseIndex or another
  // holdIndex. For a run of many entries from one index that does not change meanwhile; the
  // file must still exist for each call (code 5 otherwise). False when it cannot be read. The
  // volume an entry was read from stays open meanwhile too, and nothing but the extractor makes
  // a file at the scratch path.
  // mode: Read, or ReadOwn for a copy in a folder of the program's own.
  bool holdIndex(const std::string& indexPath, OpenMode mode = OpenMode::Read);
  void releaseIndex();
  // While the index is held: the entries the next calls will ask for, in this order (a call
  // may ask for one more than once, or pass some over). Their solid blocks are then decoded
  // ahead on worker threads, from volumes at hand only, the files still written in the
  // order asked, on the caller's thread. Workers: min(processors, kMaxDecodeWorkers); memory:
  // decodeMemoryBound(). Until releaseIndex, which stops and joins the workers. workers 0: the
  // blocks are still read ahead, and decoded when their entry comes.
  void planEntries(const std::vector<std::string>& names, unsigned workers = decodeWorkers());
  // The most bytes the workers held at once in the last plan (blocks' data and streams).
  uint64_t aheadPeakBytes() const { return aheadPeak_; }

  // The SHA-256 record the extractions are checked against from now on: an entry it names
  // (for the archive of the index asked) is hashed as it is written, with no second read, and
  // one whose bytes hash otherwise gives DigestMismatch. Empty (the default): nothing is checked.
  void setDigests(EntryDigests digests) { digests_ = std::move(digests); }
  const EntryDigests& digests() const { return digests_; }

  // Entries whole in one volume inflate straight from it (the default); off, every entry goes
  // through the scratch file. For measurements.
  void setDirectReads(bool on) { directReads_ = on; }

  // A volume that lies inside another file, read where it lies (a package's appended data
  // file): the volume at volumePath (ASCII case ignored) is the size bytes at offset in
  // containerPath, whether or not a file exists at volumePath. No read goes past those bytes.
  void mapVolume(const std::string& volumePath, const std::string& containerPath, uint64_t offset, uint64_t size);

 private:
  struct Run;
  ExtractResult run(Run& r, const std::string& indexPath, const std::string& sourceFolder,
                    const std::string& entryName, bool resume, int32_t& bytesDone, const Pump& pump);
  ExtractResult copyStoredBytes(Run& r, bool resume);
  ExtractResult inflateInto(Run& r, File& source, uint64_t stored, int32_t& bytesDone, const Pump& pump,
                            const std::string& sourceKey);
  void cleanUp(Run& r, ExtractResult result) noexcept;
  // A volume by its path, mapped or a file of its own: open, positioned at its start.
  struct OpenVolume;
  bool volumeExists(const std::string& path) const;
  OpenVolume openVolume(const std::string& path) const;
  std::optional<std::string> nextVolumeOf(const std::string& path, std::string& besideIt) const;
  void readAhead(const std::string& sourceFolder, const std::string& entryName);
  void endPlan();
  bool aheadBlocks(const std::string& sourceFolder, size_t at);

  struct MappedVolume {
    std::string container;
    uint64_t offset = 0;
    uint64_t size = 0;
  };
  std::map<std::string, MappedVolume> mapped_;  // lower-case volume path -> where it lies

  bool busy_ = false;
  bool directReads_ = true;
  // The plan and the workers that decode ahead of it (declared before the decoders, which
  // take from them, so that the decoders go first).
  std::vector<std::string> plan_;  // lower-case names
  size_t planAt_ = 0;              // the entry asked last
  size_t planAhead_ = 0;           // the first entry whose blocks are not all handed over
  std::unique_ptr<BlockWorkers> ahead_;
  File aheadVolume_;
  std::string aheadVolumePath_;
  uint64_t aheadVolumeBase_ = 0;
  uint64_t aheadVolumeSize_ = 0;
  uint64_t aheadPeak_ = 0;
  // Made at the first entry and kept: their buffers are set up once per run, not once per
  // entry, and a solid block decoded for one entry serves the next ones in it.
  std::unique_ptr<EntryDecoders> decoders_;
  // While an index is held: a scratch path known to have no file (each look for a missing file
  // searches its folder on some systems), else empty.
  std::string scratchGone_;
  std::string heldIndexPath_;
  std::map<std::string, std::string> heldLines_;  // lower-case name -> its first line
  File heldVolume_;  // while the index is held: the volume the last entry came from
  std::string heldVolumePath_;
  uint64_t heldVolumeBase_ = 0;  // where the volume begins in its file
  uint64_t heldVolumeSize_ = 0;
  int32_t currentEntrySize_ = 0;
  std::string pendingVolumePath_;
  int32_t pendingBytes_ = 0;
  std::string damage_;
  EntryDigests digests_;
};

}  // namespace tw
