/*
 * Judges a solid block's header, then decodes its stream and compares the result with the header's
 * checksum. Callers run checkSolidBlockHeader first, because decodeSolidBlock sizes its buffer
 * from the header without checking it again. Damage comes back as words that can follow the
 * block's name in a message.
 */
#include "package/solid_block.h"

#include <zlib.h>

#include <new>

#include "package/lzma_sdk_glue.h"

namespace tw {

namespace {

const char* describe(int status) {
  switch (status) {
    case kTwLzma2CutOff: return "its stream is cut off";
    case kTwLzma2TooLong: return "its stream yields more than the block's size";
    case kTwLzma2Short: return "its stream yields less than the block's size";
    default: return "its stream is damaged";
  }
}

}  // namespace

std::string checkSolidBlockHeader(const SolidBlockHeader& h, uint64_t storedAfterHeader) {
  if (h.filter != 0 || h.reserved[0] != 0 || h.reserved[1] != 0)
    return "its header asks for a filter this program does not have";
  if (h.uncompressedSize == 0 || h.uncompressedSize > kMaxSolidBlockSize)
    return "its size " + std::to_string(h.uncompressedSize) + " is not a block's size";
  // Comes after the size check, so the bound is computed from a size already known to be in range.
  if (h.storedLength > maxSolidStoredLength(h.uncompressedSize))
    return "its length " + std::to_string(h.storedLength) + " is more than its data can need";
  if (h.storedLength > storedAfterHeader)
    return "its length " + std::to_string(h.storedLength) + " runs past the stored bytes";
  return std::string();
}

BlockDecode decodeSolidBlock(const SolidBlockHeader& h, const unsigned char* stream, size_t length,
                             std::vector<unsigned char>& data, std::string& problem, DecodeStop stop, void* context) {
  data.resize(h.uncompressedSize);
  size_t produced = 0;
  int status = twLzma2Decode(data.data(), data.size(), &produced, stream, length, h.dictionaryProperty,
                             stop, context);
  // Lack of memory says nothing about the data, so it is thrown and not reported as damage.
  if (status == kTwLzma2NoMemory) throw std::bad_alloc();
  // problem is left untouched and data may be partly filled, so the caller must not use the data.
  if (status == kTwLzma2Stopped) return BlockDecode::Stopped;
  if (status != kTwLzma2Done) {
    problem = describe(status);
    return BlockDecode::Damaged;
  }
  // A stream can decode to exactly the right length and still hold wrong bytes; the checksum
  // catches that.
  if (adler32(adler32(0L, Z_NULL, 0), data.data(), static_cast<uInt>(data.size())) != h.adler) {
    problem = "its data does not match the Adler-32 in its header";
    return BlockDecode::Damaged;
  }
  return BlockDecode::Done;
}

}  // namespace tw
