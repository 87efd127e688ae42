// The package trailer reader on any file: it must classify every input without reading out of
// range, and a Found trailer must only hold records inside the file with plain names.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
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
  if (t.status == tw::TrailerStatus::Found) {
    for (const tw::TrailerRecord& r : t.records) {
      if (static_cast<uint64_t>(r.offset) + r.size > size || !tw::isValidAppendedName(r.name)) std::abort();
    }
  }
  return 0;
}
