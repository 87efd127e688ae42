#include "install/existing_file_rule.h"

#include <cstdio>

namespace tw {

std::string versionText(uint64_t v) {
  char buffer[48];
  std::snprintf(buffer, sizeof buffer, "%u.%u.%u.%u", static_cast<unsigned>(v >> 48), static_cast<unsigned>((v >> 32) & 0xFFFF),
                static_cast<unsigned>((v >> 16) & 0xFFFF), static_cast<unsigned>(v & 0xFFFF));
  return buffer;
}

std::string dosTimeText(uint32_t dos) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%04u-%02u-%02u %02u:%02u:%02u", 1980 + (dos >> 25), (dos >> 21) & 15,
                (dos >> 16) & 31, (dos >> 11) & 31, (dos >> 5) & 63, (dos & 31) * 2);
  return buffer;
}

ExistingFileDecision decideExistingFile(const FileFacts& package, const FileFacts& installed) {
  ExistingFileDecision d;
  if (package.version && installed.version) {
    d.replace = *package.version >= *installed.version;
    d.why = "package version " + versionText(*package.version) + ", installed version " +
            versionText(*installed.version) + (d.replace ? "" : ": the installed file is later");
    return d;
  }
  if (!package.dosTime || !installed.dosTime) {
    d.replace = true;
    d.why = "no time stamp to compare";
    return d;
  }
  // A DOS date-time's bits run from the year down to the seconds: as numbers they sort by time.
  d.replace = package.dosTime >= installed.dosTime;
  d.why = "package file of " + dosTimeText(package.dosTime) + ", installed file of " + dosTimeText(installed.dosTime) +
          (d.replace ? "" : ": the installed file was changed after");
  return d;
}

}  // namespace tw
