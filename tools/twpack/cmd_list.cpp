/*
 * Shows the contents of a file that may be either a package or an archive index. The trailer
 * decides which: a found trailer is listed from its records, and only a file without the end magic
 * is tried as an index, so a corrupt package is reported as such and not as a malformed index. A
 * package without a version tag has nothing to list and still counts as success.
 */
#include <cstdio>

#include "command.h"
#include "package/archive_index.h"
#include "package/trailer.h"
#include "util/file_io.h"

namespace tw::twpack {
namespace {

int runList(const std::vector<std::string>& args);
const Command kList{"list", "list FILE",
                    "lists a package's appended files or an archive index's entries",
                    runList};
const CommandRegistration kRegistered(kList);

// Unpacks a DOS date and time, from the top bit down: 7 bits of years since 1980, 4 of month, 5 of
// day, 5 of hour, 6 of minute and 5 of seconds halved. 1483695045 splits into 44, 3, 15, 12, 30
// and 5, which prints as 2024-03-15 12:30:10. Zero gives "-".
std::string dosTimeText(int32_t value) {
  // Unsigned shifts keep the year right from 2044 on, when the top bit is set and the int32_t is
  // negative.
  uint32_t t = static_cast<uint32_t>(value);
  if (t == 0) return "-";
  unsigned month = (t >> 21) & 15, day = (t >> 16) & 31, hour = (t >> 11) & 31, minute = (t >> 5) & 63;
  // The seconds field counts in twos, so 29 (58 seconds) is its largest valid value.
  if (month < 1 || month > 12 || day < 1 || hour > 23 || minute > 59 || (t & 31) > 29)
    return "(not a date: " + std::to_string(value) + ")";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04u-%02u-%02u %02u:%02u:%02u", 1980 + (t >> 25), (t >> 21) & 15, (t >> 16) & 31,
                (t >> 11) & 31, (t >> 5) & 63, (t & 31) * 2);
  return buf;
}

int listPackage(const std::string& path, const Trailer& t) {
  std::printf("%s: package with %zu appended file(s)\n", path.c_str(), t.records.size());
  std::printf("%-32s %12s %12s\n", "name", "offset", "size");
  for (const TrailerRecord& r : t.records)
    std::printf("%-32s %12u %12u\n", r.name.c_str(), static_cast<unsigned>(r.offset), static_cast<unsigned>(r.size));
  return 0;
}

int listIndex(const std::string& path) {
  std::vector<IndexEntry> entries;
  try {
    entries = readIndex(path);
  } catch (const IndexFormatError& e) {
    printError(std::string(e.what()) + " (neither a package nor an archive index)");
    return 1;
  }
  std::printf("%s: archive index with %zu entr%s\n", path.c_str(), entries.size(), entries.size() == 1 ? "y" : "ies");
  std::printf("%-40s %-12s %10s %10s %10s  %s\n", "name", "volume", "offset", "stored", "size", "time");
  for (const IndexEntry& e : entries)
    std::printf("%-40s %-12s %10d %10d %10d  %s\n", e.name.c_str(), e.archive.c_str(), e.offset, e.storedSize, e.size,
                dosTimeText(e.time).c_str());
  return 0;
}

int runList(const std::vector<std::string>& args) {
  if (wantsHelp(kList, args)) return 0;
  if (args.size() != 1) {
    printError("list takes one FILE; see 'twpack list --help'");
    return 2;
  }
  const std::string& path = args[0];
  if (!requireFile(path)) return 1;
  Trailer t = readTrailer(path);
  switch (t.status) {
    case TrailerStatus::Found: return listPackage(path, t);
    case TrailerStatus::NotTagged:
      std::printf("%s: no appended files (the end magic at %llu has no version tag before it)\n", path.c_str(),
                  static_cast<unsigned long long>(t.magicPosition));
      return 0;
    case TrailerStatus::Corrupt: printError(path + ": the package trailer is corrupt: " + t.problem); return 1;
    case TrailerStatus::NoMagic: break;
  }
  return listIndex(path);
}

}  // namespace
}  // namespace tw::twpack
