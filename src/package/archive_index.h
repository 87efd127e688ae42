// Reading the archive index (see archive_format.h for the file's map).
//
// Grammar of one line (the line end, LF or CR LF, is not part of it):
//   line   = name "*" archive "*" offset "*" stored "*" size "*" time
//   name   = the bytes before the first "*"
//   number = as readInt32 reads it: optional sign and decimal digits, or "$"/"0x" and hex digits,
//            32-bit, no blanks
// Recovery: the time stamp is the rest of the line after the fifth "*"; when it is not a
// number it counts as 0. An offset holding ":" is a solid entry's "offset:skip"; its time
// stamp then ends at the next "*", after which "lzma2" must follow. A missing or malformed offset or size is not recovered from: it is an
// IndexFormatError naming the index, the entry and the field.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/error.h"

namespace tw {

class IndexFormatError : public Error {
 public:
  IndexFormatError(const std::string& indexPath, const std::string& entryName, const std::string& problem);
  const std::string& indexPath() const { return indexPath_; }
  const std::string& entryName() const { return entryName_; }

 private:
  std::string indexPath_;
  std::string entryName_;
};

// How an entry's data is stored (archive_format.h): chunks, or a place in solid blocks.
enum class Codec { Deflate, Lzma2 };

struct IndexEntry {
  std::string name;
  std::string archive;
  int32_t offset = 0;
  int32_t storedSize = 0;
  int32_t size = 0;
  int32_t time = 0;  // MS-DOS date-time; its bits as a signed number
  Codec codec = Codec::Deflate;
  uint32_t skip = 0;  // solid entries: bytes of the first block's data before the entry's
};

// The entry's line, CR LF ended, as parseIndexLine reads it back.
std::string formatIndexLine(const IndexEntry& e);

// True when line is the line of entryName: its first (length + 1) characters are entryName
// followed by "*", ASCII case ignored.
bool indexLineMatches(std::string_view line, std::string_view entryName);

// Splits a whole line into its fields. Throws IndexFormatError (with indexPath in its text).
IndexEntry parseIndexLine(std::string_view line, const std::string& indexPath = std::string());

// Reads an index file's lines one by one; the line end (LF, CR LF) is removed.
class IndexLineReader {
 public:
  explicit IndexLineReader(class File& file);
  bool next(std::string& line);

 private:
  class File& file_;
  std::vector<char> buffer_;
  size_t pos_ = 0;
  size_t end_ = 0;
  bool eof_ = false;
};

// Every line of an index, parsed, in order. Empty lines are skipped. Throws IoError when the
// file cannot be read and IndexFormatError at the first malformed line.
std::vector<IndexEntry> readIndex(const std::string& indexPath);

// The first line of the index carrying entryName, unparsed; nothing when none does.
std::optional<std::string> findIndexLine(class File& index, std::string_view entryName);

}  // namespace tw
