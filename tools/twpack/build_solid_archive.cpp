#include "build_solid_archive.h"

#include <lzma.h>
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <exception>
#include <map>
#include <stdexcept>
#include <thread>

#include "build_chunk_pipeline.h"
#include "build_copies.h"
#include "build_error.h"
#include "package/archive_format.h"
#include "util/file_io.h"
#include "util/path.h"
#include "util/sha256.h"

namespace tw::twpack {

namespace {

struct Piece {
  size_t input;
  uint64_t from;
  uint64_t length;
};

struct Block {
  std::vector<Piece> pieces;
  uint64_t size = 0;
  std::string stored;  // header and stream, once compressed
  std::string data;    // its bytes, kept until they are hashed in order
};

// Whether the first bytes of a file are an MZ header that leads to a PE signature.
bool startsAsPe(const char* p, size_t n) {
  if (n < 0x40 || p[0] != 'M' || p[1] != 'Z') return false;
  const uint32_t pe = readLe32(reinterpret_cast<const unsigned char*>(p) + 0x3C);
  return pe <= n - 4 && std::memcmp(p + pe, "PE\0\0", 4) == 0;
}

// Reads the block's bytes; the content it mostly holds.
BlockContent readPieces(const std::vector<SolidInput>& inputs, const Block& block, std::string& data) {
  constexpr size_t kHeaderLook = 4096;  // where the PE signature lies in practice
  data.resize(static_cast<size_t>(block.size));
  size_t at = 0;
  uint64_t peBytes = 0;
  for (const Piece& p : block.pieces) {
    File f = File::open(inputs[p.input].source, OpenMode::Read);
    if (p.from > 0) {
      // The entry began in an earlier block: its header is read again.
      char head[kHeaderLook];
      if (startsAsPe(head, f.readUpTo(head, sizeof head))) peBytes += p.length;
    }
    f.seek(p.from);
    size_t got = f.readUpTo(&data[at], static_cast<size_t>(p.length));
    while (got < p.length) {
      size_t more = f.readUpTo(&data[at + got], static_cast<size_t>(p.length - got));
      if (more == 0)
        throw BuildError(inputs[p.input].source + " changed while it was packed: it is shorter than " +
                         std::to_string(inputs[p.input].size) + " bytes now");
      got += more;
    }
    if (p.from == 0 && startsAsPe(&data[at], std::min<size_t>(kHeaderLook, static_cast<size_t>(p.length))))
      peBytes += p.length;
    at += static_cast<size_t>(p.length);
  }
  return peBytes * 2 >= block.size ? BlockContent::Code : BlockContent::Other;
}

// A 32-bit twpack.exe has 2 GiB of address space: its encoders at once take at most half.
unsigned encodersThatFit(int level, uint32_t blockSize) {
  if (sizeof(void*) > 4) return UINT_MAX;
  lzma_options_lzma options;
  if (lzma_lzma_preset(&options, static_cast<uint32_t>(level))) return 1;
  options.dict_size = std::max<uint32_t>(LZMA_DICT_SIZE_MIN, std::min(options.dict_size, blockSize));
  lzma_filter filters[2] = {{LZMA_FILTER_LZMA2, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
  const uint64_t each = lzma_raw_encoder_memusage(filters) + 3ull * blockSize;  // and the block's buffers
  return static_cast<unsigned>(std::max<uint64_t>(1, (uint64_t{1} << 30) / each));
}

// lc, lp and pb travel in the stream, so any reader follows them; nice_len is the encoder's
// own. On wine's DLLs lc=1 pb=0 saved 0.1 to 0.5 % a block, nice_len 128 0.1 to 0.2 % more,
// and 273 cost 0.5 %; on text and mixed data nice_len 273 saved 0.6 to 7 %, at a third more
// time. No x86 branch filter: over whole blocks of wine's DLLs it cost 1.1 %, and over their
// code sections alone, started at each section's address, it saved 0.15 %, since most of
// their bytes are debugging data, not code. Nor is a component's order changed: by extension
// its files of text and data saved 0.09 %, and DLLs by size cost 0.16 %.
void tuneForContent(lzma_options_lzma& options, int level, BlockContent content) {
  if (content == BlockContent::Code) {
    options.lc = 1;
    options.pb = 0;
  }
  if (level == kMaxSolidLevel) options.nice_len = content == BlockContent::Code ? 128 : 273;
}

}  // namespace

std::string compressSolidBlock(const std::string& data, int level, BlockContent content) {
  if (data.empty() || data.size() > kMaxSolidBlockSize) throw std::invalid_argument("a block holds 1 byte to 64 MiB");
  if (level < kMinSolidLevel || level > kMaxSolidLevel) throw std::invalid_argument("the LZMA2 level is 0 to 9");
  lzma_options_lzma options;
  if (lzma_lzma_preset(&options, static_cast<uint32_t>(level))) throw std::runtime_error("liblzma has no preset " + std::to_string(level));
  // A dictionary larger than the block finds nothing more and costs the encoder memory.
  options.dict_size = std::max<uint32_t>(LZMA_DICT_SIZE_MIN, std::min<uint64_t>(options.dict_size, data.size()));
  tuneForContent(options, level, content);
  lzma_filter filters[2] = {{LZMA_FILTER_LZMA2, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
  uint32_t propertySize = 0;
  unsigned char property = 0;
  if (lzma_properties_size(&propertySize, &filters[0]) != LZMA_OK || propertySize != 1 ||
      lzma_properties_encode(&filters[0], &property) != LZMA_OK)
    throw std::runtime_error("liblzma cannot encode the LZMA2 properties");
  std::string out(kSolidBlockHeaderSize + maxSolidStoredLength(data.size()), '\0');
  size_t written = 0;
  lzma_ret rc = lzma_raw_buffer_encode(filters, nullptr, reinterpret_cast<const uint8_t*>(data.data()), data.size(),
                                       reinterpret_cast<uint8_t*>(&out[kSolidBlockHeaderSize]), &written,
                                       out.size() - kSolidBlockHeaderSize);
  if (rc != LZMA_OK) throw std::runtime_error("liblzma cannot compress a block (" + std::to_string(rc) + ")");
  out.resize(kSolidBlockHeaderSize + written);
  SolidBlockHeader h;
  h.uncompressedSize = static_cast<uint32_t>(data.size());
  h.storedLength = static_cast<uint32_t>(written);
  h.adler = static_cast<uint32_t>(adler32(adler32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(data.data()),
                                          static_cast<uInt>(data.size())));
  h.dictionaryProperty = property;
  encodeSolidBlockHeader(h, reinterpret_cast<unsigned char*>(&out[0]));
  return out;
}

SolidArchive writeSolidArchive(const std::vector<SolidInput>& inputs, const std::string& indexPath,
                               const std::string& dataPath, int level, unsigned jobs, uint32_t blockLimit,
                               uint32_t loneLimit, const std::function<void(size_t files, uint64_t bytes)>& progress,
                               const std::function<bool()>& cancel) {
  if (blockLimit == 0 || blockLimit > kMaxSolidBlockSize) throw std::invalid_argument("the block size is 1 byte to 64 MiB");
  std::vector<CopyCandidate> candidates;
  for (const SolidInput& in : inputs) candidates.push_back(CopyCandidate{in.source, in.size});
  const std::vector<size_t> same = findCopies(candidates);

  // The plan: which bytes go into which block, and where each entry begins.
  std::vector<Block> blocks;
  std::vector<size_t> firstBlock(inputs.size(), 0);
  std::vector<size_t> lastBlock(inputs.size(), 0);
  std::vector<uint64_t> skip(inputs.size(), 0);
  // Small groups alone would each restart the dictionary: they share blocks with the small
  // groups beside them, so installing one of them decodes at most a block more than its own.
  std::map<size_t, uint64_t> groupBytes;
  for (size_t i = 0; i < inputs.size(); ++i)
    if (same[i] == i) groupBytes[inputs[i].group] += inputs[i].size;
  auto small = [&](size_t g) { return groupBytes[g] < blockLimit / 4; };
  bool open = false;
  size_t group = 0;
  for (size_t i = 0; i < inputs.size(); ++i) {
    if (same[i] != i || inputs[i].size == 0) continue;
    const bool otherGroup = inputs[i].group != group && !(small(inputs[i].group) && small(group));
    // A large entry would be one long block that a single encoder takes the longest over:
    // it fills blocks of its own of at most loneLimit, which compress side by side.
    const bool large = loneLimit < blockLimit && inputs[i].size >= loneLimit;
    const uint64_t limit = large ? loneLimit : blockLimit;
    if (!open || otherGroup || blocks.back().size >= limit || (large && blocks.back().size > 0)) {
      blocks.emplace_back();
      open = true;
      group = inputs[i].group;
    }
    firstBlock[i] = blocks.size() - 1;
    skip[i] = blocks.back().size;
    for (uint64_t from = 0; from < inputs[i].size;) {
      if (blocks.back().size >= limit) blocks.emplace_back();
      uint64_t n = std::min<uint64_t>(inputs[i].size - from, limit - blocks.back().size);
      blocks.back().pieces.push_back(Piece{i, from, n});
      blocks.back().size += n;
      from += n;
    }
    lastBlock[i] = blocks.size() - 1;
  }

  File data = File::open(dataPath, OpenMode::Create);
  SolidArchive archive;
  uint64_t position = 0;
  uint64_t bytesDone = 0;
  size_t filesDone = 0;
  size_t nextInput = 0;
  std::vector<size_t> lastPieceBlock(inputs.size(), 0);
  for (size_t b = 0; b < blocks.size(); ++b)
    for (const Piece& p : blocks[b].pieces) lastPieceBlock[p.input] = b;
  uint32_t largest = 1;
  for (const Block& b : blocks) largest = std::max(largest, static_cast<uint32_t>(b.size));
  const unsigned threads = std::max(1u, std::min(jobs, encodersThatFit(level, largest)));
  // Hashed from the bytes each block read, block by block in order, so the digest is of
  // exactly the bytes packed.
  std::vector<Sha256> hashes(inputs.size());
  for (size_t batch = 0; batch < blocks.size(); batch += threads) {
    if (cancel && cancel()) throw BuildInterrupted();
    size_t end = std::min(blocks.size(), batch + threads);
    std::vector<std::exception_ptr> errors(end - batch);
    std::vector<std::thread> workers;
    for (size_t b = batch; b < end; ++b) {
      workers.emplace_back([&, b] {
        try {
          BlockContent content = readPieces(inputs, blocks[b], blocks[b].data);
          blocks[b].stored = compressSolidBlock(blocks[b].data, level, content);
        } catch (...) {
          errors[b - batch] = std::current_exception();
        }
      });
    }
    for (std::thread& t : workers) t.join();
    for (const std::exception_ptr& e : errors)
      if (e) std::rethrow_exception(e);
    for (size_t b = batch; b < end; ++b) {
      archive.blockStarts.push_back(position);
      data.write(blocks[b].stored);
      position += blocks[b].stored.size();
      if (position > static_cast<uint64_t>(INT32_MAX)) throw BuildError("the data file outgrows 2 GiB");
      bytesDone += blocks[b].size;
      size_t at = 0;
      for (const Piece& p : blocks[b].pieces) {
        hashes[p.input].update(blocks[b].data.data() + at, static_cast<size_t>(p.length));
        at += static_cast<size_t>(p.length);
      }
      std::string().swap(blocks[b].stored);
      std::string().swap(blocks[b].data);
      while (nextInput < inputs.size() && lastPieceBlock[same[nextInput]] <= b) ++nextInput;
    }
    filesDone = nextInput;
    if (progress) progress(filesDone, bytesDone);
  }
  data.close();
  archive.digests.resize(inputs.size());
  for (size_t i = 0; i < inputs.size(); ++i)
    archive.digests[i] = same[i] == i ? hashes[i].hexDigest() : std::string();
  for (size_t i = 0; i < inputs.size(); ++i)
    if (same[i] != i) archive.digests[i] = archive.digests[same[i]];

  File index = File::open(indexPath, OpenMode::Create);
  const std::string archiveName = fileNameOf(dataPath);
  std::vector<uint64_t> blockEnds;
  for (size_t b = 0; b < blocks.size(); ++b)
    blockEnds.push_back(b + 1 < blocks.size() ? archive.blockStarts[b + 1] : position);
  size_t blocksBefore = 0;  // blocks of the entries written so far
  for (size_t i = 0; i < inputs.size(); ++i) {
    const size_t k = same[i];
    if (k == i && inputs[i].size > 0) blocksBefore = lastBlock[i] + 1;
    IndexEntry e;
    e.name = inputs[i].name;
    e.archive = archiveName;
    e.codec = Codec::Lzma2;
    e.time = static_cast<int32_t>(inputs[i].time);
    e.size = static_cast<int32_t>(inputs[k].size);
    if (inputs[k].size > static_cast<uint64_t>(INT32_MAX))
      throw BuildError("\"" + inputs[i].name + "\" is larger than an archive entry can be (2 GiB - 1)");
    if (inputs[k].size == 0) {
      // An empty entry needs no block; its place is the end of the blocks written before it.
      e.offset = static_cast<int32_t>(blocksBefore < blocks.size() ? archive.blockStarts[blocksBefore] : position);
    } else {
      e.offset = static_cast<int32_t>(archive.blockStarts[firstBlock[k]]);
      e.skip = static_cast<uint32_t>(skip[k]);
      e.storedSize = static_cast<int32_t>(blockEnds[lastBlock[k]] - archive.blockStarts[firstBlock[k]]);
    }
    index.write(formatIndexLine(e));
    archive.entries.push_back(e);
  }
  index.close();
  if (progress) progress(inputs.size(), bytesDone);
  return archive;
}

}  // namespace tw::twpack
