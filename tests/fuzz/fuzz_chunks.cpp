// Chunk inflation through the whole extraction routine and the verifier. Input: the entry's
// uncompressed size (4 bytes, little-endian), then its stored bytes. Whatever the bytes say,
// memory stays small and the result is a code. And whatever zlib's inflate reads, the
// routine's decoder reads too, to the same bytes: a walk with zlib alone is the reference.
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "package/archive_extract.h"
#include "package/archive_format.h"
#include "package/archive_index.h"
#include "package/archive_verify.h"
#include "util/file_io.h"

namespace {

void write(const std::string& path, const void* data, size_t n) {
  tw::File f = tw::File::open(path, tw::OpenMode::Create);
  f.write(data, n);
  f.close();
}

// The target zlib alone makes of the stored bytes, as the routine's checks go; nothing when
// a chunk is damaged or too large to try here (up to 1 MiB, past the writer's chunk size, is
// tried).
constexpr uint32_t kLargestTried = 1u << 20;

std::optional<std::string> zlibReference(const uint8_t* p, size_t n, uint64_t sizeLeft) {
  std::string target;
  while (n > 0) {
    if (n < tw::kChunkHeaderSize) return std::nullopt;
    tw::ChunkHeader h = tw::decodeChunkHeader(p);
    p += tw::kChunkHeaderSize;
    n -= tw::kChunkHeaderSize;
    if (h.storedLength > n || h.uncompressedSize > sizeLeft || h.uncompressedSize > kLargestTried) return std::nullopt;
    std::vector<unsigned char> out(h.uncompressedSize + tw::kInflateSlack);
    z_stream z{};
    inflateInit(&z);
    z.next_in = const_cast<Bytef*>(p);
    z.avail_in = h.storedLength;
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    int rc = inflate(&z, Z_FINISH);
    inflateEnd(&z);
    if (rc != Z_STREAM_END) return std::nullopt;
    out.resize(h.uncompressedSize);  // surplus dropped, a short stream padded with zeros
    target.append(reinterpret_cast<const char*>(out.data()), out.size());
    p += h.storedLength;
    n -= h.storedLength;
    sizeLeft -= h.uncompressedSize;
  }
  return target;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string dir = tw::createUniqueFolder("/tmp/", "fuzz-chunks-");
  if (size < 4) return 0;
  int32_t entrySize = static_cast<int32_t>(static_cast<uint32_t>(data[0]) | (static_cast<uint32_t>(data[1]) << 8) |
                                           (static_cast<uint32_t>(data[2]) << 16) |
                                           (static_cast<uint32_t>(data[3]) << 24));
  const uint8_t* stored = data + 4;
  size_t storedSize = size - 4;
  write(dir + "Data.iyz", stored, storedSize);
  std::string line = "e*Data.iyz*0*" + std::to_string(storedSize) + "*" + std::to_string(entrySize) + "*0\r\n";
  write(dir + "Data.idx", line.data(), line.size());
  tw::deleteFile(dir + "out.bin");

  tw::ArchiveExtractor x;
  int32_t done = 0;
  tw::ExtractResult r =
      x.ExtractArchiveEntry(dir + "Data.idx", dir, "e", dir + "scratch.tmp", dir + "out.bin", false, done, {});
  if (r != tw::ExtractResult::Extracted && r != tw::ExtractResult::Damaged) std::abort();
  if (r == tw::ExtractResult::Extracted && entrySize >= 0 && done > entrySize) std::abort();
  std::optional<std::string> reference = zlibReference(stored, storedSize, entrySize > 0 ? static_cast<uint64_t>(entrySize) : 0);
  if (reference && (r != tw::ExtractResult::Extracted || tw::readWholeFile(dir + "out.bin") != *reference)) std::abort();

  tw::IndexEntry e = tw::parseIndexLine(line.substr(0, line.size() - 2));
  tw::verifyArchiveEntry(dir, e);
  return 0;
}
