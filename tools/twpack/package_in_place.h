// A package's archives read where they lie in the package, so that a command that only looks
// at a package (audit, verify) writes no file at all: indexes and setup-archive entries into
// memory, any entry's stored bytes as a stream.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "package/archive_index.h"
#include "package/entry_decoder.h"
#include "package/entry_digests.h"
#include "package/trailer.h"

namespace tw::twpack {

// An entry's stored bytes where they lie: from its offset in its appended volume on, and on
// into the appended volumes after it (data.iyz, data.i01, ...) as far as it needs them.
class AppendedVolumesInput : public ByteInput {
 public:
  AppendedVolumesInput(File& package, const Trailer& trailer, const TrailerRecord& first, uint64_t offset,
                       uint64_t storedBytes);
  size_t read(void* buffer, size_t n) override;
  bool skip(uint64_t n) override;
  // The volume the bytes went on in that the package does not carry; empty while none is.
  const std::string& missing() const { return missing_; }

 private:
  bool nextVolume();
  File& package_;
  const Trailer& trailer_;
  const TrailerRecord* volume_;
  uint64_t at_;  // in the volume
  uint64_t left_;
  std::string missing_;
};

// Indexes and setup-archive entries beyond this are not read into memory.
constexpr uint32_t kInPlaceMaxSize = 64u << 20;

class PackageInPlace {
 public:
  PackageInPlace(File& package, const Trailer& trailer) : package_(package), trailer_(trailer) {}

  // The appended file of that name (ASCII case ignored), or nullptr.
  const TrailerRecord* record(const std::string& name) const;

  // The stored bytes of any entry, as a stream. Nothing when its volume is not appended or
  // its index line's numbers do not place it in it (problem says which).
  std::unique_ptr<AppendedVolumesInput> stored(const IndexEntry& e, std::string& problem) const;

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
