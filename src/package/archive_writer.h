// Writes an archive: the index and the data file, split into volumes when asked (see
// archive_format.h for both maps). Output depends only on the input and the options, so the
// same input gives the same bytes.
//
// Two ways to add an entry:
//  - addFile / addBytes: the writer cuts and compresses the data itself, streaming a file
//    through one chunk's worth of memory;
//  - beginEntry, appendChunk..., endEntry: the caller hands over chunks it compressed with
//    compressChunk (on as many threads as it likes) in their order.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "package/archive_index.h"
#include "util/file_io.h"

namespace tw {

constexpr int kDefaultCompressionLevel = 9;

// Compresses one piece of an entry (at most kChunkSize bytes) into a whole chunk: the 12-byte
// header followed by a complete zlib stream. Uses no shared state; safe on any thread.
// level is zlib's 0-9. Throws std::invalid_argument for a piece that is too large.
std::string compressChunk(std::string_view data, int level = kDefaultCompressionLevel);
void compressChunk(std::string_view data, int level, std::string& out);

struct ArchiveWriterOptions {
  std::string dataFileName = "Data.iyz";  // the first volume; later ones follow its name
  uint64_t volumeSize = 0;                // most bytes per volume; 0 keeps one volume
  bool diskFolders = false;               // volume k (0-based) goes to dataFolder\Disk<k+1>\ .
  int compressionLevel = kDefaultCompressionLevel;
  // When set, makes the chunks of addFile and addBytes in place of compressChunk (and the
  // level is unused): a piece of at most kChunkSize bytes into a whole chunk.
  std::function<void(std::string_view piece, std::string& chunk)> compressor = nullptr;
};

class ArchiveWriter {
 public:
  // Creates the index at indexPath and the first volume in dataFolder. Throws IoError.
  ArchiveWriter(const std::string& indexPath, const std::string& dataFolder, ArchiveWriterOptions options = {});

  // Adds a whole entry. dosTime is the local MS-DOS date-time of the entry's last write.
  // Throws std::invalid_argument for a name holding "*", CR or LF, or an entry over 2 GiB.
  void addFile(const std::string& name, const std::string& sourcePath, uint32_t dosTime);
  void addBytes(const std::string& name, std::string_view data, uint32_t dosTime);

  // Adds an entry chunk by chunk. Each chunk is header + stream as compressChunk makes it.
  void beginEntry(const std::string& name, uint32_t dosTime);
  void appendChunk(std::string_view chunk);
  IndexEntry endEntry();

  // Adds an entry whose bytes are those of an entry already written: its line gives that
  // entry's place, and nothing more is stored.
  IndexEntry addCopy(const std::string& name, uint32_t dosTime, const IndexEntry& same);

  // Writes the last index line, closes every file. The writer is unusable afterwards.
  void finish();

  // The volumes written so far, full paths, in order.
  const std::vector<std::string>& volumePaths() const { return volumePaths_; }
  const std::vector<IndexEntry>& entries() const { return entries_; }

 private:
  void openVolume();
  void writeStored(const char* data, size_t n);
  void compressPiece(std::string_view piece);  // into chunkBuffer_
  std::string volumeFolder(size_t k) const;

  std::string dataFolder_;
  ArchiveWriterOptions options_;
  File index_;
  File volume_;
  uint64_t volumePosition_ = 0;
  std::vector<std::string> volumePaths_;
  std::vector<IndexEntry> entries_;
  bool inEntry_ = false;
  IndexEntry current_;
  uint64_t currentStored_ = 0;
  uint64_t currentSize_ = 0;
  std::string chunkBuffer_;
};

}  // namespace tw
