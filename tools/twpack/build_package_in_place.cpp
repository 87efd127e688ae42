#include "package_in_place.h"

#include <algorithm>

#include "package/archive_volume.h"
#include "util/sha256.h"
#include "util/text.h"

namespace tw::twpack {
namespace {

// The bytes of one appended file, from a position in it to its end.
class RecordInput : public ByteInput {
 public:
  RecordInput(File& f, uint64_t from, uint64_t end) : f_(f), end_(end) { f_.seek(from); }
  size_t read(void* buffer, size_t n) override {
    uint64_t left = end_ - f_.position();
    return f_.read(buffer, static_cast<size_t>(std::min<uint64_t>(n, left)));
  }
  bool skip(uint64_t n) override {
    if (n > end_ - f_.position()) return false;
    f_.seek(f_.position() + n);
    return true;
  }

 private:
  File& f_;
  uint64_t end_;
};

// Collects the decoded bytes; stops a stream that yields more than its line says.
class Collect : public ByteOutput {
 public:
  explicit Collect(uint64_t limit) : limit_(limit) {}
  void write(const void* data, size_t n) override {
    if (n > limit_ - text.size()) {
      over = true;
      return;
    }
    text.append(static_cast<const char*>(data), n);
  }
  std::string text;
  bool over = false;

 private:
  uint64_t limit_;
};

const TrailerRecord* appendedFile(const Trailer& trailer, const std::string& name) {
  for (const TrailerRecord& r : trailer.records)
    if (asciiLower(r.name) == asciiLower(name)) return &r;
  return nullptr;
}

}  // namespace

AppendedVolumesInput::AppendedVolumesInput(File& package, const Trailer& trailer, const TrailerRecord& first,
                                           uint64_t offset, uint64_t storedBytes)
    : package_(package), trailer_(trailer), volume_(&first), at_(offset), left_(storedBytes) {}

size_t AppendedVolumesInput::read(void* buffer, size_t n) {
  while (left_ > 0) {
    const uint64_t here = std::min<uint64_t>({n, left_, volume_->size - std::min<uint64_t>(at_, volume_->size)});
    if (here > 0) {
      // Other readers of the package move its position between calls.
      package_.seek(uint64_t{volume_->offset} + at_);
      const size_t got = package_.read(buffer, static_cast<size_t>(here));
      at_ += got;
      left_ -= got;
      return got;
    }
    if (!nextVolume()) return 0;
  }
  return 0;
}

bool AppendedVolumesInput::skip(uint64_t n) {
  while (n > 0) {
    if (left_ == 0) return false;
    const uint64_t here = std::min<uint64_t>({n, left_, volume_->size - std::min<uint64_t>(at_, volume_->size)});
    if (here == 0 && !nextVolume()) return false;
    at_ += here;
    left_ -= here;
    n -= here;
  }
  return true;
}

bool AppendedVolumesInput::nextVolume() {
  const std::string next = nextVolumeName(volume_->name);
  const TrailerRecord* r = appendedFile(trailer_, next);
  if (!r) {
    missing_ = next;
    return false;
  }
  volume_ = r;
  at_ = 0;
  return true;
}

const TrailerRecord* PackageInPlace::record(const std::string& name) const { return appendedFile(trailer_, name); }

std::unique_ptr<AppendedVolumesInput> PackageInPlace::stored(const IndexEntry& e, std::string& problem) const {
  problem.clear();
  const TrailerRecord* volume = record(e.archive);
  if (!volume) {
    problem = "its archive " + e.archive + " is not in the package";
    return nullptr;
  }
  if (e.offset < 0 || e.storedSize < 0 || e.size < 0) {
    problem = "its index line holds a negative number";
    return nullptr;
  }
  if (static_cast<uint64_t>(e.offset) > volume->size) {
    problem = "its offset lies past the end of " + volume->name;
    return nullptr;
  }
  return std::make_unique<AppendedVolumesInput>(package_, trailer_, *volume, static_cast<uint64_t>(e.offset),
                                                static_cast<uint64_t>(e.storedSize));
}

std::vector<IndexEntry> PackageInPlace::index(const TrailerRecord& indexFile) const {
  if (indexFile.size > kInPlaceMaxSize) throw IndexFormatError(indexFile.name, "", "the index is too large");
  std::string text(indexFile.size, '\0');
  package_.seek(indexFile.offset);
  package_.readExact(text.data(), text.size());
  std::vector<IndexEntry> entries;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + at, end - at);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!line.empty()) entries.push_back(parseIndexLine(line, indexFile.name));
    at = end + 1;
  }
  return entries;
}

std::optional<std::string> PackageInPlace::entry(const std::vector<IndexEntry>& index, const std::string& indexName,
                                                 const std::string& name, const EntryDigests* digests,
                                                 std::string& problem) const {
  problem.clear();
  auto e = std::find_if(index.begin(), index.end(),
                        [&](const IndexEntry& x) { return asciiLower(x.name) == asciiLower(name); });
  if (e == index.end()) return std::nullopt;
  const TrailerRecord* volume = record(e->archive);
  if (!volume) {
    problem = "its archive " + e->archive + " is not in the package";
    return std::nullopt;
  }
  if (e->offset < 0 || e->storedSize < 0 || e->size < 0 ||
      static_cast<uint64_t>(e->offset) + static_cast<uint64_t>(e->storedSize) > volume->size) {
    problem = "its bytes lie outside " + volume->name;
    return std::nullopt;
  }
  if (static_cast<uint32_t>(e->size) > kInPlaceMaxSize) {
    problem = "it is too large to read into memory";
    return std::nullopt;
  }
  const uint64_t end = static_cast<uint64_t>(volume->offset) + volume->size;
  RecordInput in(package_, static_cast<uint64_t>(volume->offset) + static_cast<uint64_t>(e->offset), end);
  Collect out(static_cast<uint64_t>(e->size));
  EntryDecoders decoders;
  ChunkWalk walk = decoders.forEntry(*e).decode(in, static_cast<uint64_t>(e->storedSize), *e, out, {}, "");
  if (walk.damaged) {
    problem = "the data is damaged: " + walk.problem;
    return std::nullopt;
  }
  if (out.over || out.text.size() != static_cast<size_t>(e->size)) {
    problem = "the data is damaged: it decodes to another size than its index line says";
    return std::nullopt;
  }
  if (const std::string* digest = digests ? digests->forEntry(indexName, e->name) : nullptr) {
    if (sha256Hex(out.text) != *digest) {
      problem = "the extracted bytes are not those the package's SHA-256 record names";
      return std::nullopt;
    }
  }
  return std::move(out.text);
}

}  // namespace tw::twpack
