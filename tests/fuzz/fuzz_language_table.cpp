// Any bytes load as a table; reading the same bytes in two pieces gives the same table.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "script/language_table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tw;
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  LanguageTable whole, split;
  {
    LanguageTextReader reader(whole);
    reader.feed(bytes);
    reader.finish();
  }
  {
    LanguageTextReader reader(split);
    // The first byte picks the cut, from 0 to size, so either piece may be empty: with 3 bytes and
    // a first byte of 7, 7 % 4 puts everything in the first piece.
    size_t cut = size ? data[0] % (size + 1) : 0;
    // The second piece is fed only while feed returns true, so a reader that stops early is
    // respected.
    if (reader.feed(bytes.substr(0, cut))) reader.feed(bytes.substr(cut));
    reader.finish();
  }
  if (whole.fileLineCount() != split.fileLineCount()) std::abort();
  for (int line = 1; line <= kLanguageLineCount; ++line) {
    if (whole.text(line) != split.text(line)) std::abort();
    if (line > whole.fileLineCount() && whole.text(line) != kUndefinedLanguageText) std::abort();
    if (whole.text(line).find("%crlf%") != std::string::npos) std::abort();
  }
  return 0;
}
