// zlib's two checksums, in place of the library's own.
//
// inflate() takes the CRC-32 only for gzip streams, to check their trailer; our archives hold
// zlib streams, whose check is Adler-32. The library's crc32.o still comes with inflate.o, and
// with it eight kilobytes of tables and combine functions: this crc32 is the same function,
// bit by bit, with the same results, slower, for a program that never reads gzip. adler32 is
// libdeflate's, which the program links anyway for its chunks: the same results again.
#include <libdeflate.h>
#include <zlib.h>

#include <cstdint>

extern "C" uLong crc32(uLong crc, const Bytef* buf, uInt len) {
  if (!buf) return 0;
  uint32_t c = ~static_cast<uint32_t>(crc);
  while (len--) {
    c ^= *buf++;
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
  }
  return ~c;
}

// Both give 1 for a null buffer, the start value.
extern "C" uLong adler32(uLong adler, const Bytef* buf, uInt len) {
  return libdeflate_adler32(static_cast<uint32_t>(adler), buf, len);
}
