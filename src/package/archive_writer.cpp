#include "package/archive_writer.h"

#include <zlib.h>

#include <algorithm>
#include <limits>
#include <stdexcept>

#include "package/archive_format.h"
#include "package/archive_volume.h"
#include "util/path.h"

namespace tw {

namespace {
constexpr uint64_t kMaxInt32 = static_cast<uint64_t>(std::numeric_limits<int32_t>::max());
}

void compressChunk(std::string_view data, int level, std::string& out) {
  if (data.size() > kChunkSize) throw std::invalid_argument("a chunk holds at most 131072 bytes");
  if (level < 0 || level > 9) throw std::invalid_argument("the compression level is 0 to 9");
  // bound goes in as the room available and comes back as the stream's real length, to which the
  // second resize trims the chunk.
  uLongf bound = compressBound(static_cast<uLong>(data.size()));
  out.resize(kChunkHeaderSize + bound);
  auto* dest = reinterpret_cast<Bytef*>(&out[kChunkHeaderSize]);
  int rc = compress2(dest, &bound, reinterpret_cast<const Bytef*>(data.data()), static_cast<uLong>(data.size()), level);
  if (rc != Z_OK) throw std::runtime_error("zlib cannot compress a chunk (" + std::to_string(rc) + ")");
  out.resize(kChunkHeaderSize + bound);
  ChunkHeader h;
  h.uncompressedSize = static_cast<uint32_t>(data.size());
  h.storedLength = static_cast<uint32_t>(bound);
  h.adler = static_cast<uint32_t>(
      adler32(adler32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
  encodeChunkHeader(h, reinterpret_cast<unsigned char*>(&out[0]));
}

std::string compressChunk(std::string_view data, int level) {
  std::string out;
  compressChunk(data, level, out);
  return out;
}

ArchiveWriter::ArchiveWriter(const std::string& indexPath, const std::string& dataFolder, ArchiveWriterOptions options)
    : dataFolder_(withTrailingSeparator(dataFolder)), options_(std::move(options)) {
  // The level matters only when compressChunk will use it. Both option tests come before the first
  // file is created.
  if (!options_.compressor && (options_.compressionLevel < 0 || options_.compressionLevel > 9))
    throw std::invalid_argument("the compression level is 0 to 9");
  if (options_.volumeSize > kMaxInt32) throw std::invalid_argument("a volume holds at most 2 GiB - 1");
  index_ = File::open(indexPath, OpenMode::Create);
  openVolume();
}

std::string ArchiveWriter::volumeFolder(size_t k) const {
  if (!options_.diskFolders) return dataFolder_;
  return dataFolder_ + "Disk" + std::to_string(k + 1) + "\\";
}

void ArchiveWriter::openVolume() {
  // A path is added only after its file has opened, so the size is the 0-based number of the next
  // volume.
  size_t k = volumePaths_.size();
  // Beyond 99 the two-digit names stop following one another.
  if (k > 99) throw std::invalid_argument("an archive has at most 100 volumes");
  std::string folder = volumeFolder(k);
  if (options_.diskFolders && !createFolderChain(folder))
    throw IoError(IoErrorKind::Failed, folder, "cannot create the folder " + folder);
  std::string path = folder + volumeNameAt(options_.dataFileName, static_cast<int>(k));
  if (volume_.isOpen()) volume_.close();
  volume_ = File::open(path, OpenMode::Create);
  volumePaths_.push_back(path);
  volumePosition_ = 0;
}

void ArchiveWriter::writeStored(const char* data, size_t n) {
  uint64_t limit = options_.volumeSize ? options_.volumeSize : kMaxInt32;
  while (n > 0) {
    // The volume changes only when bytes are waiting, so filling one exactly does not open another
    // here. With a limit of 100, position 90 and 25 bytes to write, 10 go here and 15 start the
    // next volume; even a chunk header may be split.
    if (volumePosition_ >= limit) {
      if (!options_.volumeSize) throw std::invalid_argument("the data file outgrows 2 GiB; give a volume size");
      openVolume();
    }
    size_t part = static_cast<size_t>(std::min<uint64_t>(n, limit - volumePosition_));
    volume_.write(data, part);
    volumePosition_ += part;
    data += part;
    n -= part;
  }
}

void ArchiveWriter::beginEntry(const std::string& name, uint32_t dosTime) {
  if (inEntry_) throw std::logic_error("an entry is already open");
  if (!index_.isOpen()) throw std::logic_error("the archive is finished");
  // A "*" would shift the fields of the index line, and a CR or LF would break it in two.
  if (name.empty() || name.find_first_of("*\r\n") != std::string::npos)
    throw std::invalid_argument("\"" + name + "\" cannot be an entry name");
  // A full volume is left before the archive name and offset are taken; otherwise the entry would
  // point at the end of a volume holding none of its bytes.
  if (options_.volumeSize && volumePosition_ >= options_.volumeSize) openVolume();
  current_ = IndexEntry();
  current_.name = name;
  current_.archive = fileNameOf(volumePaths_.back());
  current_.offset = static_cast<int32_t>(volumePosition_);
  current_.time = static_cast<int32_t>(dosTime);
  currentStored_ = 0;
  currentSize_ = 0;
  inEntry_ = true;
}

void ArchiveWriter::appendChunk(std::string_view chunk) {
  if (!inEntry_) throw std::logic_error("no entry is open");
  if (chunk.size() < kChunkHeaderSize) throw std::invalid_argument("a chunk is at least its header");
  ChunkHeader h = decodeChunkHeader(reinterpret_cast<const unsigned char*>(chunk.data()));
  if (chunk.size() != kChunkHeaderSize + static_cast<uint64_t>(h.storedLength))
    throw std::invalid_argument("a chunk's length does not match its header");
  // Testing before writing leaves the volume and both totals as they were when a chunk is refused,
  // and keeps the casts in endEntry in range.
  if (currentSize_ + h.uncompressedSize > kMaxInt32 || currentStored_ + chunk.size() > kMaxInt32)
    throw std::invalid_argument("\"" + current_.name + "\" is larger than an archive entry can be (2 GiB - 1)");
  writeStored(chunk.data(), chunk.size());
  currentStored_ += chunk.size();
  currentSize_ += h.uncompressedSize;
}

IndexEntry ArchiveWriter::endEntry() {
  if (!inEntry_) throw std::logic_error("no entry is open");
  inEntry_ = false;
  current_.storedSize = static_cast<int32_t>(currentStored_);
  current_.size = static_cast<int32_t>(currentSize_);
  index_.write(formatIndexLine(current_));
  entries_.push_back(current_);
  return current_;
}

IndexEntry ArchiveWriter::addCopy(const std::string& name, uint32_t dosTime, const IndexEntry& same) {
  if (inEntry_) throw std::logic_error("an entry is still open");
  if (!index_.isOpen()) throw std::logic_error("the archive is finished");
  if (name.empty() || name.find_first_of("*\r\n") != std::string::npos)
    throw std::invalid_argument("\"" + name + "\" cannot be an entry name");
  IndexEntry e = same;
  e.name = name;
  e.time = static_cast<int32_t>(dosTime);
  index_.write(formatIndexLine(e));
  entries_.push_back(e);
  return e;
}

void ArchiveWriter::compressPiece(std::string_view piece) {
  // chunkBuffer_ may still hold the previous chunk, so a custom compressor must replace its
  // content, not append to it.
  if (options_.compressor)
    options_.compressor(piece, chunkBuffer_);
  else
    compressChunk(piece, options_.compressionLevel, chunkBuffer_);
}

void ArchiveWriter::addBytes(const std::string& name, std::string_view data, uint32_t dosTime) {
  beginEntry(name, dosTime);
  // 300000 bytes give pieces of 131072, 131072 and 37856; empty data skips the loop and leaves the
  // entry without a chunk.
  for (size_t pos = 0; pos < data.size(); pos += kChunkSize) {
    compressPiece(data.substr(pos, kChunkSize));
    appendChunk(chunkBuffer_);
  }
  endEntry();
}

void ArchiveWriter::addFile(const std::string& name, const std::string& sourcePath, uint32_t dosTime) {
  // Opening the source first makes a missing file throw before an entry is begun.
  File source = File::open(sourcePath, OpenMode::Read);
  beginEntry(name, dosTime);
  std::string piece(kChunkSize, '\0');
  for (;;) {
    size_t got = source.readUpTo(piece.data(), kChunkSize);
    if (got == 0) break;
    compressPiece(std::string_view(piece.data(), got));
    appendChunk(chunkBuffer_);
    // A short read is taken as the end of the source. A file of 262144 bytes fills two reads and
    // ends on the empty third.
    if (got < kChunkSize) break;
  }
  endEntry();
}

// endEntry has already written the index lines, so this just closes the files. A second call does
// nothing, and a later beginEntry is refused because the index is closed.
void ArchiveWriter::finish() {
  if (inEntry_) throw std::logic_error("an entry is still open");
  if (volume_.isOpen()) volume_.close();
  if (index_.isOpen()) index_.close();
}

}  // namespace tw
