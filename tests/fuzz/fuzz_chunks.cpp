// Chunk inflation through the whole extraction routine and the verifier. Input: the entry's
// uncompressed size (4 bytes, little-endian), then its stored bytes. Whatever the bytes say,
// memory stays small and the result is a code.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "package/archive_extract.h"
#include "package/archive_index.h"
#include "package/archive_verify.h"
#include "util/file_io.h"

namespace {

void write(const std::string& path, const void* data, size_t n) {
  tw::File f = tw::File::open(path, tw::OpenMode::Create);
  f.write(data, n);
  f.close();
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

  tw::IndexEntry e = tw::parseIndexLine(line.substr(0, line.size() - 2));
  tw::verifyArchiveEntry(dir, e);
  return 0;
}
