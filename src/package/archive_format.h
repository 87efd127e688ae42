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
// no chunk at all. stored size = sum of (12 + L); uncompressed size = sum of U.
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
constexpr size_t kInflateBufferSize = 65536;   // zlib input and output buffers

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
