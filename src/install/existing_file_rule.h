// Which file wins when a run without a person meets a target that is already there: both
// files' version resources when both have one, else their time stamps. The wizard asks instead.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tw {

struct FileFacts {
  std::optional<uint64_t> version;  // VS_FIXEDFILEINFO's file version: MS in the high half
  uint32_t dosTime = 0;             // last write (the package's: its entry's time stamp), 0 unknown
};

struct ExistingFileDecision {
  bool replace = false;
  std::string why;  // both sides' versions or times, in words for the deployment log
};

// Both versioned: replace when the package's is higher or equal, keep when the installed one
// is higher. Otherwise: replace when the package's time is the same or later, keep when the
// installed file is newer (changed after it was installed). An unknown time replaces.
ExistingFileDecision decideExistingFile(const FileFacts& package, const FileFacts& installed);

std::string versionText(uint64_t version);  // "1.2.3.4"
std::string dosTimeText(uint32_t dos);      // "2026-03-07 12:34:56"

}  // namespace tw
