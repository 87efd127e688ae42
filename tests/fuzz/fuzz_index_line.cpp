// The index line parser: any line gives an entry or an IndexFormatError, nothing else.
#include <cstdint>
#include <string>

#include "package/archive_index.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string line(reinterpret_cast<const char*>(data), size);
  size_t cut = line.find('\n');
  std::string name = cut == std::string::npos ? std::string() : line.substr(cut + 1);
  if (cut != std::string::npos) line.resize(cut);
  tw::indexLineMatches(line, name);
  try {
    tw::IndexEntry e = tw::parseIndexLine(line, "fuzz.idx");
    if (e.name.find('*') != std::string::npos) __builtin_trap();
  } catch (const tw::IndexFormatError&) {
  }
  return 0;
}
