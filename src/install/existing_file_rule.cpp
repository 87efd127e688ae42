#include "install/existing_file_rule.h"

#include "util/text.h"

namespace tw {

std::string versionText(uint64_t v) {
  std::string text;
  for (int shift = 48; shift >= 0; shift -= 16)
    text += toDecimal(static_cast<int64_t>((v >> shift) & 0xFFFF)) + (shift ? "." : "");
  return text;
}

std::string dosTimeText(uint32_t dos) {
  return toPaddedDecimal(1980 + (dos >> 25), 4) + "-" + toPaddedDecimal((dos >> 21) & 15, 2) + "-" +
         toPaddedDecimal((dos >> 16) & 31, 2) + " " + toPaddedDecimal((dos >> 11) & 31, 2) + ":" +
         toPaddedDecimal((dos >> 5) & 63, 2) + ":" + toPaddedDecimal((dos & 31) * 2, 2);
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
