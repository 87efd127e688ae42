// The SHA-256 record's reader on any text: a record it accepts writes back to text it accepts
// again, with the same lines.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "package/entry_digests.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string problem;
  std::optional<tw::EntryDigests> record =
      tw::EntryDigests::parse(std::string_view(reinterpret_cast<const char*>(data), size), problem);
  if (!record) {
    if (problem.empty()) std::abort();
    return 0;
  }
  std::optional<tw::EntryDigests> again = tw::EntryDigests::parse(record->text(), problem);
  if (!again || again->text() != record->text() || again->size() != record->size()) std::abort();
  return 0;
}
