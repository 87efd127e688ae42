// Writes a solid data archive (archive_format.h): the entries of one group (a component) are
// cut into blocks of at most blockLimit bytes (groups under a quarter of that share blocks
// with the small groups beside them; when loneLimit is below blockLimit, an entry of loneLimit
// bytes or more fills blocks of its own of at most loneLimit, and entries after it may join
// its last), each compressed as one raw LZMA2 stream with liblzma. Blocks are compressed on
// `jobs` threads, each on its own with the same settings, so the bytes are the same for any
// number of jobs. Entries whose bytes equal an earlier
// entry's are stored once: their lines give the earlier entry's place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "package/archive_index.h"

namespace tw::twpack {

struct SolidInput {
  std::string name;    // entry name
  std::string source;  // file to read
  uint64_t size = 0;   // its length when the build checked it; exactly this much is packed
  uint32_t time = 0;
  size_t group = 0;    // inputs of one group lie together, in their order
};

struct SolidArchive {
  std::vector<IndexEntry> entries;     // one per input, in order
  std::vector<uint64_t> blockStarts;   // where each block begins in the data file
  std::vector<std::string> digests;    // SHA-256 (hex) of each input's bytes as packed
};

// Blocks of a large entry. On the NSIS benchmark's 64 MiB text file two blocks of 32 MiB cost
// 12 % of its packed size (0.4 MB, 1 % of the payload's) and halve the longest encoder's time;
// entries that fill whole blocks anyway cost nothing.
constexpr uint32_t kLoneBlockSize = 32u << 20;

// xz's presets: 0 is fastest, 9 smallest.
constexpr int kMinSolidLevel = 0;
constexpr int kMaxSolidLevel = 9;
constexpr int kDefaultSolidLevel = 9;

// Writes indexPath and the one data file dataPath. progress gets the entries and bytes done
// after every block; cancel is asked between blocks (BuildInterrupted). Throws BuildError
// for a file that became shorter than its size, IoError for one that cannot be read.
SolidArchive writeSolidArchive(const std::vector<SolidInput>& inputs, const std::string& indexPath,
                               const std::string& dataPath, int level, unsigned jobs, uint32_t blockLimit,
                               uint32_t loneLimit, const std::function<void(size_t files, uint64_t bytes)>& progress,
                               const std::function<bool()>& cancel);

// What a block mostly holds, which the encoder's options follow: Code when at least half of
// its bytes belong to entries that begin as PE files.
enum class BlockContent { Other, Code };

// One block's data into a whole block (header and stream). For tests and the writer.
std::string compressSolidBlock(const std::string& data, int level, BlockContent content = BlockContent::Other);

}  // namespace tw::twpack
