// A package's archives read where they lie in the package, into memory, so that a command
// that only looks at a package (audit) writes no file at all. For the small things such a
// command needs: the indexes and entries of the setup archive.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "package/archive_index.h"
#include "package/entry_digests.h"
#include "package/trailer.h"

namespace tw::twpack {

// Indexes and setup-archive entries beyond this are not read into memory.
constexpr uint32_t kInPlaceMaxSize = 64u << 20;

class PackageInPlace {
 public:
  PackageInPlace(File& package, const Trailer& trailer) : package_(package), trailer_(trailer) {}

  // The appended file of that name (ASCII case ignored), or nullptr.
  const TrailerRecord* record(const std::string& name) const;

  // Every line of the appended index file, parsed. Throws IndexFormatError for a malformed
  // line or one larger than kInPlaceMaxSize, IoError when the package cannot be read.
  std::vector<IndexEntry> index(const TrailerRecord& indexFile) const;

  // An entry of an archive held whole in one appended file, decoded into memory. Nothing when
  // the index lacks it (problem empty) or it cannot be had as it should (problem says why: its
  // volume missing, its bytes outside it, damaged data, a size other than its line's, a SHA-256
  // other than the record's for it). record: checked against when it names the entry.
  std::optional<std::string> entry(const std::vector<IndexEntry>& index, const std::string& indexName,
                                   const std::string& name, const EntryDigests* digests, std::string& problem) const;

 private:
  File& package_;
  const Trailer& trailer_;
};

}  // namespace tw::twpack
