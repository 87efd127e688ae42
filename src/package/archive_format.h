// The archive formats: a text index (.idx) and a data file (.iyz) split into volumes.
//
// Index file: text in the ANSI code page, one entry per line, lines ended by CR LF. A line is
// six fields separated by "*":
//
//   name*archive*offset*stored size*uncompressed size*time stamp CR LF
//
//   name               what callers ask for: a file name, a relative path that may begin with
//                      a path variable ("%componentdir%\bin\app.exe") or a reserved name of the
//                      setup archive ("//README"); never holds "*"
//   archive            file name, relative to the source folder, of the volume in which the
//                      entry's first chunk begins ("Data.iyz", "Data.i01", ...)
//   offset             decimal position of the entry's first chunk header in that volume
//   stored size        decimal bytes of all the entry's chunks, headers included; may run past
//                      the end of the volume into the next ones
//   uncompressed size  decimal bytes of the entry once extracted
//   time stamp         last-write time as a local MS-DOS date-time (date in the high 16 bits,
//                      time in the low 16), written as a signed decimal integer
//
// Data file: the entries' chunks back to back, nothing else (no header, no directory).
//
//   offset  size  field
//   0       4     uncompressed size U of this chunk's data     (uint32, little-endian)
//   4       4     length L of this chunk's stream              (uint32, little-endian)
//   8       4     Adler-32 of the chunk's uncompressed data     (uint32, little-endian)
//   12      L     a complete zlib stream (RFC 1950, with its own Adler-32 trailer)
//
// An entry is one or more chunks in order, each compressed on its own; entries are cut into
// chunks of kChunkSize uncompressed bytes, the last chunk holding the rest. An empty entry has
// no chunk at all. stored size = sum of (12 + L); uncompressed size = sum of U. Readers take a
// larger chunk from another writer too, up to kMaxChunkSize with a stream of at most
// kMaxChunkStoredLength bytes, and refuse one beyond that as damaged.
//
// Solid data files (codec "lzma2"): the index line of an entry grows a seventh field, and its
// offset field holds two numbers:
//
//   name*archive*offset:skip*stored size*uncompressed size*time stamp*lzma2 CR LF
//
//   offset             position of the header of the block the entry's data begins in
//   skip               bytes of that block's data before the entry's first byte
//   stored size        bytes of every block from that one to the last the entry needs,
//                      headers included
// An older reader stops at the offset field, which it cannot read as a number, and reports
// the index as damaged before it writes anything. A line without ":" in its offset is a
// chunked entry, read as above, whatever follows its time stamp.
//
// The data file is then a row of blocks, nothing else. A block holds the data of many entries
// back to back (those of one component, in index order, cut into blocks of at most
// kSolidBlockSize bytes; a large entry may fill several, and twpack gives an entry of 32 MiB
// or more blocks of its own of at most 32 MiB; components under a quarter of that share
// blocks with the small components beside them), compressed as one raw LZMA2 stream, whose
// chunks carry their own lc, lp and pb (twpack's differ by content):
//
//   offset  size  field
//   0       4     uncompressed size U of the block's data       (uint32, little-endian)
//   4       4     length L of the block's stream                 (uint32, little-endian)
//   8       4     Adler-32 of the block's data                    (uint32, little-endian)
//   12      1     LZMA2 dictionary-size property (0 to 40)
//   13      1     filter before LZMA2: 0, none (no other is written yet)
//   14      2     zero
//   16      L     a raw LZMA2 stream, ended by its end mark, yielding exactly U bytes
//
// Entries with the same bytes may share their stored data: two lines may give the same place.
// An empty entry has stored size 0. A block never spans a volume. Readers refuse a block over
// kMaxSolidBlockSize (the memory it takes is U + L at once) or whose stream is longer than
// U + U / 16 + 64 bytes (more than LZMA2 ever needs for U bytes).
//
// Volumes: the data stream continues in files whose names replace the last two characters of
// the previous name by a two-digit sequence number: Data.iyz, Data.i01, Data.i02, ... An entry
// that overflows a volume continues at the first byte of the next one. Volumes lie in one
// folder, or each in its own disk folder "Disk1", "Disk2", ... under a common parent.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tw {

constexpr char kIndexFieldSeparator = '*';
constexpr int kIndexFieldCount = 6;

constexpr uint32_t kChunkSize = 131072;        // uncompressed bytes per chunk, as written
constexpr uint32_t kChunkHeaderSize = 12;
constexpr uint32_t kCopyBlockSize = 131072;    // stored bytes copied to the scratch file at once
constexpr uint32_t kInflateSlack = 1024;       // surplus inflate output tolerated, then dropped

constexpr uint32_t kSolidBlockHeaderSize = 16;
// Uncompressed bytes per block, as written: every block restarts the dictionary. At xz's
// preset 9, blocks of 16, 32 and 64 MiB made 32.0, 29.5 and 28.6 MB of 210 MB of wine's PE
// DLLs in five components, and 48.7, 47.8 and 47.5 MB of the NSIS benchmark's synthetic
// payload; a reader holds one block and its stream at once.
constexpr uint32_t kSolidBlockSize = 64u << 20;
constexpr uint32_t kMaxSolidBlockSize = 64u << 20;  // the most a reader takes on
constexpr const char* kSolidCodecTag = "lzma2";

inline uint64_t maxSolidStoredLength(uint64_t uncompressed) { return uncompressed + uncompressed / 16 + 64; }

// The most a reader takes on for one chunk: the writer cuts kChunkSize, another writer may cut
// more, and a chunk and its stream are held at once, as a solid block and its stream are.
constexpr uint32_t kMaxChunkSize = kMaxSolidBlockSize;
constexpr uint64_t kMaxChunkStoredLength = kMaxSolidBlockSize + kMaxSolidBlockSize / 16 + 64;

struct SolidBlockHeader {
  uint32_t uncompressedSize = 0;
  uint32_t storedLength = 0;
  uint32_t adler = 0;
  unsigned char dictionaryProperty = 0;
  unsigned char filter = 0;
  unsigned char reserved[2] = {0, 0};
};

struct ChunkHeader {
  uint32_t uncompressedSize = 0;
  uint32_t storedLength = 0;
  uint32_t adler = 0;
};

inline uint32_t readLe32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

inline void writeLe32(unsigned char* p, uint32_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
  p[2] = static_cast<unsigned char>(v >> 16);
  p[3] = static_cast<unsigned char>(v >> 24);
}

inline ChunkHeader decodeChunkHeader(const unsigned char* p) {
  return ChunkHeader{readLe32(p), readLe32(p + 4), readLe32(p + 8)};
}

inline void encodeChunkHeader(const ChunkHeader& h, unsigned char* p) {
  writeLe32(p, h.uncompressedSize);
  writeLe32(p + 4, h.storedLength);
  writeLe32(p + 8, h.adler);
}

}  // namespace tw

namespace tw {

inline SolidBlockHeader decodeSolidBlockHeader(const unsigned char* p) {
  SolidBlockHeader h;
  h.uncompressedSize = readLe32(p);
  h.storedLength = readLe32(p + 4);
  h.adler = readLe32(p + 8);
  h.dictionaryProperty = p[12];
  h.filter = p[13];
  h.reserved[0] = p[14];
  h.reserved[1] = p[15];
  return h;
}

inline void encodeSolidBlockHeader(const SolidBlockHeader& h, unsigned char* p) {
  writeLe32(p, h.uncompressedSize);
  writeLe32(p + 4, h.storedLength);
  writeLe32(p + 8, h.adler);
  p[12] = h.dictionaryProperty;
  p[13] = h.filter;
  p[14] = 0;
  p[15] = 0;
}

}  // namespace tw
