// Solid blocks through the whole extraction routine and the verifier. Input: the entry's
// uncompressed size and its skip (4 bytes each, little-endian), then its stored bytes: block
// headers and LZMA2 streams. Whatever the bytes say, the result is a code, the target holds
// no more than the entry's size, and memory stays within the block bound.
#include <cstdint>
#include <cstdlib>
#include <string>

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string dir = tw::createUniqueFolder("/tmp/", "fuzz-solid-");
  if (size < 8) return 0;
  const int32_t entrySize = static_cast<int32_t>(tw::readLe32(data) & 0x7FFFFFFF);
  const uint32_t skip = tw::readLe32(data + 4) & 0x7FFFFFFF;
  const uint8_t* stored = data + 8;
  const size_t storedSize = size - 8;
  write(dir + "Data.iyz", stored, storedSize);
  tw::IndexEntry e;
  e.name = "e";
  e.archive = "Data.iyz";
  e.codec = tw::Codec::Lzma2;
  e.skip = skip;
  e.storedSize = static_cast<int32_t>(storedSize);
  e.size = entrySize;
  const std::string line = tw::formatIndexLine(e);
  write(dir + "Data.idx", line.data(), line.size());
  tw::deleteFile(dir + "out.bin");

  tw::ArchiveExtractor x;
  int32_t done = 0;
  tw::ExtractResult r =
      x.ExtractArchiveEntry(dir + "Data.idx", dir, "e", dir + "scratch.tmp", dir + "out.bin", false, done, {});
  if (r != tw::ExtractResult::Extracted && r != tw::ExtractResult::Damaged) std::abort();
  if (done > entrySize) std::abort();
  if (r == tw::ExtractResult::Extracted && tw::readWholeFile(dir + "out.bin").size() != static_cast<size_t>(entrySize))
    std::abort();
  tw::EntryCheck check = tw::verifyArchiveEntry(dir, e);
  if (check.ok != (r == tw::ExtractResult::Extracted)) std::abort();
  return 0;
}
