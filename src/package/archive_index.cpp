#include "package/archive_index.h"

#include <cstring>

#include "package/archive_format.h"
#include "util/file_io.h"
#include "util/text.h"

namespace tw {

IndexFormatError::IndexFormatError(const std::string& indexPath, const std::string& entryName,
                                   const std::string& problem)
    : Error((indexPath.empty() ? std::string("index") : indexPath) + ": entry \"" + entryName +
                         "\": " + problem),
      indexPath_(indexPath),
      entryName_(entryName) {}

// The strict length test keeps the "*" lookup in range, and the star test stops prefixes from
// matching: "app" does not match "app.exe*...".
bool indexLineMatches(std::string_view line, std::string_view entryName) {
  return line.size() > entryName.size() && line[entryName.size()] == kIndexFieldSeparator &&
         equalsIgnoreCase(line.substr(0, entryName.size()), entryName);
}

IndexEntry parseIndexLine(std::string_view line, const std::string& indexPath) {
  IndexEntry e;
  size_t star = line.find(kIndexFieldSeparator);
  e.name = std::string(line.substr(0, star));
  std::string_view fields[5];
  int found = 0;
  std::string_view rest = star == std::string_view::npos ? std::string_view() : line.substr(star + 1);
  bool more = star != std::string_view::npos;
  while (more && found < 5) {
    size_t next = found < 4 ? rest.find(kIndexFieldSeparator) : std::string_view::npos;
    fields[found++] = rest.substr(0, next);
    if (next == std::string_view::npos) {
      more = false;
    } else {
      rest = rest.substr(next + 1);
    }
  }
  static const char* const kNames[4] = {"offset", "stored size", "uncompressed size", "time stamp"};
  int32_t numbers[3] = {0, 0, 0};
  std::string_view time = found == 5 ? fields[4] : std::string_view();
  if (found >= 2) {
    size_t colon = fields[1].find(':');
    if (colon != std::string_view::npos) {
      std::optional<int32_t> skip = parseInt32(fields[1].substr(colon + 1));
      if (!skip || *skip < 0)
        throw IndexFormatError(indexPath, e.name,
                               "the offset \"" + std::string(fields[1]) + "\" is not a block's offset and skip");
      size_t tagAt = time.find(kIndexFieldSeparator);
      std::string_view codec = tagAt == std::string_view::npos ? std::string_view() : time.substr(tagAt + 1);
      if (codec != kSolidCodecTag)
        throw IndexFormatError(indexPath, e.name,
                               "the codec \"" + std::string(codec) + "\" is not one this program reads");
      time = time.substr(0, tagAt);
      fields[1] = fields[1].substr(0, colon);
      e.codec = Codec::Lzma2;
      e.skip = static_cast<uint32_t>(*skip);
    }
  }
  for (int i = 0; i < 3; ++i) {
    if (found < i + 2)
      throw IndexFormatError(indexPath, e.name, std::string("the ") + kNames[i] + " is missing");
    std::optional<int32_t> v = parseInt32(fields[i + 1]);
    if (!v)
      throw IndexFormatError(indexPath, e.name,
                             std::string("the ") + kNames[i] + " \"" + std::string(fields[i + 1]) + "\" is not a number");
    numbers[i] = *v;
  }
  e.archive = std::string(fields[0]);
  e.offset = numbers[0];
  e.storedSize = numbers[1];
  e.size = numbers[2];
  e.time = found == 5 ? readInt32(time, 0) : 0;
  return e;
}

std::string formatIndexLine(const IndexEntry& e) {
  const bool solid = e.codec == Codec::Lzma2;
  std::string line = e.name + "*" + e.archive + "*" + std::to_string(e.offset);
  if (solid) line += ":" + std::to_string(e.skip);
  line += "*" + std::to_string(e.storedSize) + "*" + std::to_string(e.size) + "*" + std::to_string(e.time);
  if (solid) line += std::string("*") + kSolidCodecTag;
  return line + "\r\n";
}

IndexLineReader::IndexLineReader(File& file) : file_(file), buffer_(65536) {}

bool IndexLineReader::next(std::string& line) {
  line.clear();
  for (;;) {
    if (pos_ == end_) {
      if (eof_) return !line.empty();
      pos_ = 0;
      end_ = file_.read(buffer_.data(), buffer_.size());
      // A last line without a line feed is still returned; the next call finds eof_ set and
      // returns false.
      if (end_ == 0) {
        eof_ = true;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return !line.empty();
      }
    }
    const char* start = buffer_.data() + pos_;
    const void* lf = std::memchr(start, '\n', end_ - pos_);
    if (lf) {
      size_t n = static_cast<const char*>(lf) - start;
      line.append(start, n);
      pos_ += n + 1;
      // CR and LF may fall in different blocks, so the CR is removed from the assembled line. A
      // blank line returns true with an empty string, unlike the end.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return true;
    }
    line.append(start, end_ - pos_);
    pos_ = end_;
  }
}

std::vector<IndexEntry> readIndex(const std::string& indexPath) {
  File f = File::open(indexPath, OpenMode::Read);
  IndexLineReader reader(f);
  std::vector<IndexEntry> out;
  std::string line;
  while (reader.next(line)) {
    if (line.empty()) continue;
    out.push_back(parseIndexLine(line, indexPath));
  }
  return out;
}

std::optional<std::string> findIndexLine(File& index, std::string_view entryName) {
  IndexLineReader reader(index);
  std::string line;
  while (reader.next(line))
    if (indexLineMatches(line, entryName)) return line;
  return std::nullopt;
}

}  // namespace tw
