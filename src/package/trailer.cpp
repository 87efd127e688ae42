/*
 * Finds the directory of appended files at the back of a package, reads it and copies single files
 * out. readTrailer asks packageContentEnd where to begin, lets findEndMagic search backwards from
 * there, then works from the magic towards the front through tag, count and records. The records
 * are handed over once all of them have passed. copyAppendedFile takes such a record and does not
 * repeat the checks.
 */
#include "package/trailer.h"

#include <algorithm>
#include <vector>
#include <cstring>

#include "package/archive_format.h"
#include "package/pe_certificate.h"

namespace tw {

namespace {

// The guard keeps the tag from ever standing in front of the program's own copy of the magic:
// one object, so neither the compiler nor the linker can put anything else there.
struct GuardedMagic {
  char guard[8];
  unsigned char magic[kEndMagicSize];
};

const GuardedMagic kGuardedMagic = {
    {'t', 'w', '-', 'g', 'u', 'a', 'r', 'd'},
    {'~', 'R', 'E', 'Z', 'E', 'V', 'O', 'V', 'E', 'V', 'I', 'Z', 'A', 'Z', 'E', 'D',
     'A', 'D', 'U', '2', '4', '1', '_', 0xD6, 0x25, 0x25, 0x35, 0x33, 0x37, 0x46, 0xCE, 0x7E},
};

const char kVersionTag[kVersionTagSize] = {'M', 'T', 'W', '2', '3', '1'};

constexpr size_t kScanBlock = 1 << 20;

}  // namespace

// The tag array has no terminating zero, so the view must carry its length.
std::string_view versionTag() { return std::string_view(kVersionTag, kVersionTagSize); }

std::string_view endMagic() {
  return std::string_view(reinterpret_cast<const char*>(kGuardedMagic.magic), kEndMagicSize);
}

std::optional<uint64_t> findEndMagic(File& file) { return findEndMagic(file, file.size()); }

uint64_t packageContentEnd(File& file) {
  const uint64_t size = file.size();
  std::optional<CertificateTable> table = findCertificateTable(file);
  // A table with bytes behind it does not count, and the content then runs to the end of the file.
  if (table && table->offset + table->size == size) return table->offset;
  return size;
}

std::optional<uint64_t> findEndMagic(File& file, uint64_t size) {
  size = std::min(size, file.size());
  if (size < kEndMagicSize + 1) return std::nullopt;
  const unsigned char* magic = kGuardedMagic.magic;
  std::vector<unsigned char> buffer(kScanBlock + kEndMagicSize);
  // Blocks from the end backwards; each overlaps the next one by 31 bytes so that a magic
  // straddling a block edge is seen.
  uint64_t end = size;
  for (;;) {
    uint64_t start = end > kScanBlock ? end - kScanBlock : 0;
    size_t n = static_cast<size_t>(end - start);
    file.seek(start);
    file.readExact(buffer.data(), n);
    // The last match in the block is the one nearest the end; memchr finds the candidates.
    uint64_t lowest = std::max<uint64_t>(start, 1);
    const unsigned char* from = buffer.data() + (lowest - start);
    // In a block of n bytes this is offset n - 32, the last place where a whole magic fits, so
    // memcmp stays within the bytes just read.
    const unsigned char* last = buffer.data() + (end - kEndMagicSize - start);  // highest start examined
    std::optional<uint64_t> hit;
    while (from <= last) {
      const void* c = std::memchr(from, magic[0], static_cast<size_t>(last - from) + 1);
      if (!c) break;
      const unsigned char* at = static_cast<const unsigned char*>(c);
      if (std::memcmp(at, magic, kEndMagicSize) == 0) hit = start + static_cast<uint64_t>(at - buffer.data());
      from = at + 1;
    }
    if (hit) return hit;
    if (start <= 1) return std::nullopt;
    // Makes start - 1 the next block's highest candidate, so no position is skipped or tested
    // twice: with start 1000, end becomes 1031, and 1031 - 32 is 999.
    end = start + kEndMagicSize - 1;
  }
}

bool isValidAppendedName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  return name.find_first_of("\\/:") == std::string_view::npos;
}

Trailer readTrailer(File& file) {
  Trailer t;
  std::optional<uint64_t> found = findEndMagic(file, packageContentEnd(file));
  if (!found) return t;
  uint64_t p = *found;
  uint64_t fileSize = file.size();
  t.magicPosition = p;
  t.status = TrailerStatus::NotTagged;
  if (p < kVersionTagSize) return t;
  char tag[kVersionTagSize];
  file.seek(p - kVersionTagSize);
  file.readExact(tag, sizeof tag);
  if (std::memcmp(tag, kVersionTag, kVersionTagSize) != 0) return t;

  // Each early return from here on leaves Corrupt in place; Found is set after the last record.
  t.status = TrailerStatus::Corrupt;
  if (p < kVersionTagSize + 4) {
    t.problem = "the file count lies before the start of the file";
    return t;
  }
  unsigned char countBytes[4];
  file.seek(p - kVersionTagSize - 4);
  file.readExact(countBytes, 4);
  uint64_t count = readLe32(countBytes);
  uint64_t recordsEnd = p - kVersionTagSize - 4;
  // Keeps the subtraction below from wrapping. With the magic at 1000, recordsEnd is 990 and 990 /
  // 264 is 3: a count of 3 puts the first record at 198, a count of 4 is refused.
  if (count > recordsEnd / kTrailerRecordSize) {
    t.problem = "the file count " + std::to_string(count) + " does not fit in the file";
    return t;
  }
  uint64_t recordsStart = recordsEnd - count * kTrailerRecordSize;
  file.seek(recordsStart);
  unsigned char record[kTrailerRecordSize];
  for (uint64_t i = 0; i < count; ++i) {
    file.readExact(record, sizeof record);
    TrailerRecord r;
    // One length byte cannot exceed 255, so the name stays short of the offset field at 256.
    r.name.assign(reinterpret_cast<const char*>(record + 1), record[0]);
    r.offset = readLe32(record + 256);
    r.size = readLe32(record + 260);
    std::string which = "record " + std::to_string(i) + " (\"" + r.name + "\")";
    if (!isValidAppendedName(r.name)) {
      t.problem = which + " has no valid file name";
      t.records.clear();
      return t;
    }
    // Widened to 64 bits first, since the sum of two 32-bit values could wrap to a small number
    // and pass.
    if (static_cast<uint64_t>(r.offset) + r.size > fileSize) {
      t.problem = which + " points outside the file";
      t.records.clear();
      return t;
    }
    t.records.push_back(std::move(r));
  }
  t.status = TrailerStatus::Found;
  return t;
}

void copyAppendedFile(File& package, const TrailerRecord& record, const std::string& targetPath,
                      const std::function<void(uint64_t copied)>& afterBlock) {
  package.seek(record.offset);
  // A record of a name met before replaces the earlier file.
  File out = File::open(targetPath, OpenMode::Replace);
  std::vector<char> buffer(kAppendedFileBlockSize);
  uint64_t copied = 0;
  // A size of 2500000 gives blocks of 1048576, 1048576 and 402848 bytes; a size of 0 leaves an
  // empty file and no call of afterBlock. Reads run on from the one seek above, so afterBlock must
  // not move package's position.
  while (copied < record.size) {
    size_t n = static_cast<size_t>(std::min<uint64_t>(kAppendedFileBlockSize, record.size - copied));
    package.readExact(buffer.data(), n);
    out.write(buffer.data(), n);
    copied += n;
    if (afterBlock) afterBlock(copied);
  }
  out.close();
}

Trailer readTrailer(const std::string& path) {
  File f = File::open(path, OpenMode::Read);
  return readTrailer(f);
}

}  // namespace tw
