/*
 * Builds a package in one forward pass. The constructor copies the image, each add call takes a
 * record from begin and writes its data behind what is there, and finish turns the collected
 * records into the trailer. position_ counts the bytes written so far and so gives the next file's
 * offset. After finish, begin throws.
 */
#include "package/package_writer.h"

#include <cstring>
#include <stdexcept>

#include "package/archive_format.h"
#include "util/text.h"

namespace tw {

namespace {
constexpr size_t kCopyBlock = 1 << 20;
}

PackageWriter::PackageWriter(const std::string& outputPath, const std::string& imagePath)
    : out_(File::open(outputPath, OpenMode::Create)) {
  File image = File::open(imagePath, OpenMode::Read);
  // The image gets no record; copying it only moves position_ to the first appended file's offset.
  TrailerRecord scratch;
  copyFrom(image, scratch);
}

TrailerRecord& PackageWriter::begin(const std::string& name) {
  if (finished_) throw std::logic_error("package already finished");
  if (!isValidAppendedName(name) || name.size() > kTrailerNameFieldSize)
    throw std::invalid_argument("\"" + name + "\" cannot be the name of an appended file");
  TrailerRecord r;
  r.name = asciiLower(name);
  // The cast can drop high bits, but the next line throws before such a record is stored.
  r.offset = static_cast<uint32_t>(position_);
  if (position_ > UINT32_MAX) throw std::invalid_argument("the package outgrows 4 GiB at \"" + name + "\"");
  records_.push_back(r);
  // The reference holds only until the next push_back, so callers set the size before begin runs
  // again.
  return records_.back();
}

void PackageWriter::copyFrom(File& source, TrailerRecord& record) {
  std::vector<char> buffer(kCopyBlock);
  uint64_t copied = 0;
  for (;;) {
    size_t n = source.read(buffer.data(), buffer.size());
    if (n == 0) break;
    out_.write(buffer.data(), n);
    copied += n;
  }
  position_ += copied;
  if (copied > UINT32_MAX || position_ > UINT32_MAX)
    throw std::invalid_argument(source.path() + ": too large for a package");
  record.size = static_cast<uint32_t>(copied);
}

void PackageWriter::addFile(const std::string& name, const std::string& sourcePath) {
  // Opened before begin, so a source that cannot be opened leaves no record behind.
  File source = File::open(sourcePath, OpenMode::Read);
  TrailerRecord& r = begin(name);
  copyFrom(source, r);
}

void PackageWriter::addBytes(const std::string& name, std::string_view bytes) {
  TrailerRecord& r = begin(name);
  // The length is known here, so the limit is checked before anything is written, unlike in
  // copyFrom.
  if (bytes.size() > UINT32_MAX || position_ + bytes.size() > UINT32_MAX)
    throw std::invalid_argument("\"" + name + "\" is too large for a package");
  out_.write(bytes.data(), bytes.size());
  position_ += bytes.size();
  r.size = static_cast<uint32_t>(bytes.size());
}

void PackageWriter::finish() {
  if (finished_) return;
  std::string tail;
  tail.reserve(records_.size() * kTrailerRecordSize + kTrailerFixedSize);
  for (const TrailerRecord& r : records_) {
    // Zeroed for each record, which leaves the name field zero behind the name.
    unsigned char record[kTrailerRecordSize] = {};
    record[0] = static_cast<unsigned char>(r.name.size());
    std::memcpy(record + 1, r.name.data(), r.name.size());
    writeLe32(record + 256, r.offset);
    writeLe32(record + 260, r.size);
    tail.append(reinterpret_cast<const char*>(record), sizeof record);
  }
  unsigned char count[4];
  writeLe32(count, static_cast<uint32_t>(records_.size()));
  tail.append(reinterpret_cast<const char*>(count), 4);
  tail.append(versionTag());
  tail.append(endMagic());
  out_.write(tail);
  out_.close();
  finished_ = true;
}

}  // namespace tw
