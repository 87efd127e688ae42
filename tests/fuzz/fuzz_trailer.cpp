// The package trailer reader on any file: it must classify every input without reading out of
// range, and a Found trailer must only hold records inside the file with plain names.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "package/trailer.h"
#include "util/file_io.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = "/tmp/fuzz-trailer-" + std::to_string(getpid()) + ".exe";
  {
    tw::File f = tw::File::open(path, tw::OpenMode::Create);
    f.write(data, size);
    f.close();
  }
  tw::Trailer t = tw::readTrailer(path);
  // The buffered scan must agree with the plain one: from end - 32 down to 1, end being the
  // start of a certificate table that ends the file, else the file's size.
  uint64_t end = size;
  {
    tw::File f = tw::File::open(path, tw::OpenMode::Read);
    end = tw::packageContentEnd(f);
  }
  if (end > size) std::abort();
  std::string_view magic = tw::endMagic();
  int64_t expected = -1;
  for (int64_t p = static_cast<int64_t>(end) - 32; p >= 1 && expected < 0; --p)
    if (std::memcmp(data + p, magic.data(), 32) == 0) expected = p;
  if ((t.status == tw::TrailerStatus::NoMagic) != (expected < 0)) std::abort();
  if (expected >= 0 && t.magicPosition != static_cast<uint64_t>(expected)) std::abort();
  if (t.status == tw::TrailerStatus::Found) {
    for (const tw::TrailerRecord& r : t.records) {
      if (static_cast<uint64_t>(r.offset) + r.size > size || !tw::isValidAppendedName(r.name)) std::abort();
    }
  }
  return 0;
}
