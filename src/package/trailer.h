// The package trailer: files appended to the setup executable and the directory behind them.
//
// Map of a package file, front to back (integers are unsigned 32-bit little-endian, offsets
// absolute positions from the start of the file):
//
//   executable image      as built        the setup runtime itself
//   file data             sum of sizes    the appended files back to back (only the records'
//                                         offsets and sizes count, never this adjacency)
//   trailer records       count x 264     record 0 first (farthest from the end)
//   file count            4
//   version tag           6               "MTW231"
//   end magic             32              "~REZEVOVEVIZAZEDADU241_" D6 25 25 35 33 37 46 CE 7E
//   anything              any             tolerated: every position is counted from the magic
//   certificate table     as signed       an Authenticode signature (pe_certificate.h); when it
//                                         ends the file, the magic is looked for before it
//
// Trailer record, 264 bytes:
//
//   0    1    name length   meaningful bytes of the name, 0-255
//   1    255  name          only the first name-length bytes count; the rest is undefined
//   256  4    offset        absolute position of the file's first byte
//   260  4    size          the file's length
//
// With E the position of the end magic: tag at E - 6, count at E - 10, record i at
// E - 10 - (count - i) x 264. The magic nearest the end wins; position 0 is never examined.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/file_io.h"

namespace tw {

constexpr size_t kVersionTagSize = 6;
constexpr size_t kEndMagicSize = 32;
constexpr size_t kTrailerRecordSize = 264;
constexpr size_t kTrailerNameFieldSize = 255;
constexpr size_t kTrailerFixedSize = 4 + kVersionTagSize + kEndMagicSize;  // count, tag, magic

// The version tag and the end magic. The program image holds one copy of the magic, never
// directly behind the tag, so an executable without appended files reads as loose.
std::string_view versionTag();
std::string_view endMagic();

struct TrailerRecord {
  std::string name;
  uint32_t offset = 0;
  uint32_t size = 0;
};

enum class TrailerStatus {
  NoMagic,   // no end magic anywhere: the package is damaged
  NotTagged, // a magic without the version tag in front: no appended files (loose mode)
  Found,     // the records, checked against the file
  Corrupt,   // a tagged trailer that cannot be right; problem says why
};

struct Trailer {
  TrailerStatus status = TrailerStatus::NoMagic;
  uint64_t magicPosition = 0;
  std::vector<TrailerRecord> records;
  std::string problem;
};

// The position of the end magic nearest end (the file's size when not given), scanning from
// end - 32 down to 1. Buffered and linear in the file's size. Throws IoError when the file
// cannot be read.
std::optional<uint64_t> findEndMagic(File& file);
std::optional<uint64_t> findEndMagic(File& file, uint64_t end);

// Where the package's own bytes end: the start of a certificate table that ends the file (a
// signed package), else the file's size.
uint64_t packageContentEnd(File& file);

// Locates and reads the trailer. A count, offset or size that points outside the file, or a
// name that is empty, holds "\", "/" or ":", or is "." or "..", makes it Corrupt.
// Throws IoError when the file cannot be read.
Trailer readTrailer(File& file);
Trailer readTrailer(const std::string& path);

// Appended files are copied out in blocks of this size through one buffer per file.
constexpr size_t kAppendedFileBlockSize = 1048576;

// Copies one appended file out of the package into targetPath (created or overwritten), in
// blocks of kAppendedFileBlockSize; afterBlock, when given, gets the bytes copied so far after
// every block. Throws IoError.
void copyAppendedFile(File& package, const TrailerRecord& record, const std::string& targetPath,
                      const std::function<void(uint64_t copied)>& afterBlock = {});

// True when name can be the name of an appended file: a bare, non-empty file name.
bool isValidAppendedName(std::string_view name);

}  // namespace tw
