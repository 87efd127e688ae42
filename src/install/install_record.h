// The record of what a run installed, kept beside the uninstall log (its name is the log's with
// ".rec" added) so that the next run over the same product can tell which of the files the
// earlier one installed are still as it left them. A text file in the ANSI code page, CR LF
// line ends:
//
//   line 1   "twrec 1"                       the form's name and version
//   line 2.. path TAB size TAB time          one per file line of the finished log: the file's
//                                            size in bytes and its last write (FILETIME, UTC,
//                                            in hundreds of nanoseconds since 1601), decimal
//
// Lines of another form are passed over; a file whose first line differs holds no record. The
// record is written when the run completes and is itself a file line of the log, so the
// uninstaller removes it with the rest.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace tw {

constexpr char kInstallRecordSuffix[] = ".rec";

struct FileStamp {
  uint64_t size = 0;
  uint64_t time = 0;
  bool operator==(const FileStamp& o) const { return size == o.size && time == o.time; }
};

// Keyed by the path in lower case.
using InstallRecord = std::map<std::string, FileStamp>;

std::string formatInstallRecordLine(std::string_view path, const FileStamp& stamp);
std::string installRecordHeader();
// The stamps of a record's bytes; empty for a file of another form.
InstallRecord parseInstallRecord(std::string_view bytes);

}  // namespace tw
