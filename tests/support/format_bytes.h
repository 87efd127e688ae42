// Archives and packages made byte by byte, independently of our writers, so the readers are
// tried on what any writer that follows the formats could produce.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tw::test {

inline std::string le32(uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  return s;
}

inline std::string zlibStream(std::string_view data, int level = 6) {
  uLongf n = compressBound(static_cast<uLong>(data.size()));
  std::string out(n, '\0');
  if (compress2(reinterpret_cast<Bytef*>(&out[0]), &n, reinterpret_cast<const Bytef*>(data.data()),
                static_cast<uLong>(data.size()), level) != Z_OK)
    throw std::runtime_error("compress2 failed");
  out.resize(n);
  return out;
}

inline uint32_t adlerOf(std::string_view data) {
  return static_cast<uint32_t>(
      adler32(adler32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

// A chunk: header (size, length, Adler-32) and stream; every field may be overridden.
struct HandChunk {
  std::string data;
  std::optional<uint32_t> size;
  std::optional<uint32_t> length;
  std::optional<uint32_t> adler;
  std::optional<std::string> stream;
};

inline std::string chunkBytes(const HandChunk& c) {
  std::string stream = c.stream ? *c.stream : zlibStream(c.data);
  return le32(c.size ? *c.size : static_cast<uint32_t>(c.data.size())) +
         le32(c.length ? *c.length : static_cast<uint32_t>(stream.size())) + le32(c.adler ? *c.adler : adlerOf(c.data)) +
         stream;
}

// The chunks of data cut every chunkSize bytes.
inline std::string chunksOf(std::string_view data, size_t chunkSize = 131072) {
  std::string out;
  for (size_t p = 0; p < data.size(); p += chunkSize) out += chunkBytes({std::string(data.substr(p, chunkSize))});
  return out;
}

inline std::string indexLine(const std::string& name, const std::string& archive, int64_t offset, int64_t stored,
                             int64_t size, int64_t time) {
  return name + "*" + archive + "*" + std::to_string(offset) + "*" + std::to_string(stored) + "*" +
         std::to_string(size) + "*" + std::to_string(time) + "\r\n";
}

inline const std::string& handEndMagic() {
  static const std::string m = std::string("~REZEVOVEVIZAZEDADU241_") + "\xD6\x25\x25\x35\x33\x37\x46\xCE\x7E";
  return m;
}

struct HandRecord {
  std::string name;
  uint32_t offset = 0;
  uint32_t size = 0;
  char filler = '\0';  // what the name field holds after the name
  std::optional<uint8_t> nameLength;
};

// body (image and file data, anything), then records, count, tag, magic, then after.
inline std::string packageBytes(const std::string& body, const std::vector<HandRecord>& records,
                                const std::string& after = std::string(), std::optional<uint32_t> count = std::nullopt,
                                const std::string& tag = "MTW231") {
  std::string out = body;
  for (const HandRecord& r : records) {
    std::string rec(264, r.filler);
    rec[0] = static_cast<char>(r.nameLength ? *r.nameLength : static_cast<uint8_t>(r.name.size()));
    rec.replace(1, r.name.size(), r.name);
    rec.replace(256, 4, le32(r.offset));
    rec.replace(260, 4, le32(r.size));
    out += rec;
  }
  out += le32(count ? *count : static_cast<uint32_t>(records.size()));
  out += tag;
  out += handEndMagic();
  out += after;
  return out;
}

}  // namespace tw::test
