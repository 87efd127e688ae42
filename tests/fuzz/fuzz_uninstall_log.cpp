// Input: an uninstall log's bytes. Reading never fails; every entry carries its line as written,
// a file entry's path is a full local path, and a registry entry's key path is never empty, so
// the uninstaller never meets a root named as a key.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "uninstall/uninstall_log_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tw;
  std::string_view in(reinterpret_cast<const char*>(data), size);
  LogReadResult r = readUninstallLog(in);
  int previous = 3;
  for (const LogEntry& e : r.contents.body) {
    if (e.line <= previous || e.text.empty() || in.find(e.text) == std::string_view::npos) std::abort();
    previous = e.line;
    switch (e.kind) {
      case LogEntryKind::File:
        if (!isFullLocalPath(e.path) || e.path != e.text) std::abort();
        break;
      case LogEntryKind::RegistryKey:
      case LogEntryKind::RegistryValue:
        if (e.path.find_first_not_of('\\') == std::string::npos) std::abort();
        break;
      default:
        break;
    }
  }
  return 0;
}
