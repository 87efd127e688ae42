/*
 * Converts file stamps to the record's text lines and a whole record back into a map. The
 * formatter keeps the path's case while the parser lower-cases it, so lookups need a lower-case
 * path.
 */
#include "install/install_record.h"

#include "util/text.h"

namespace tw {

namespace {

constexpr char kHeader[] = "twrec 1";

bool parseDecimal64(std::string_view s, uint64_t& out) {
  // Nineteen digits at most stay below 2^64, so the sum cannot wrap; out is untouched on failure.
  if (s.empty() || s.size() > 19) return false;
  uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<uint64_t>(c - '0');
  }
  out = v;
  return true;
}

std::string decimal(uint64_t v) {
  std::string s;
  // Runs at least once, so 0 gives "0" and not an empty field, which the parser refuses.
  do {
    s.insert(s.begin(), static_cast<char>('0' + v % 10));
    v /= 10;
  } while (v);
  return s;
}

}  // namespace

std::string installRecordHeader() { return kHeader; }

std::string formatInstallRecordLine(std::string_view path, const FileStamp& stamp) {
  return std::string(path) + '\t' + decimal(stamp.size) + '\t' + decimal(stamp.time);
}

InstallRecord parseInstallRecord(std::string_view bytes) {
  InstallRecord record;
  bool first = true;
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find('\n', start);
    if (end == std::string_view::npos) end = bytes.size();
    std::string_view line = bytes.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (first) {
      if (line != kHeader) return {};
      first = false;
      continue;
    }
    const size_t a = line.find('\t');
    const size_t b = a == std::string_view::npos ? a : line.find('\t', a + 1);
    // Passes over lines with fewer than two tabs or an empty path.
    if (b == std::string_view::npos || a == 0) continue;
    FileStamp stamp;
    if (!parseDecimal64(line.substr(a + 1, b - a - 1), stamp.size) || !parseDecimal64(line.substr(b + 1), stamp.time))
      continue;
    // A repeated path keeps its last stamp.
    record[asciiLower(line.substr(0, a))] = stamp;
  }
  return record;
}

}  // namespace tw
