/*
 * Follows the headers of an executable to the directory entry that locates its certificate table.
 * Each read goes through readAt, which compares the position with the file's size first, so a
 * short file or a wild offset gives an empty result. The table's own position and size are checked
 * against the file before they are returned.
 */
#include "package/pe_certificate.h"

#include <cstring>

#include "package/archive_format.h"

namespace tw {

namespace {

constexpr uint64_t kPeOffsetField = 0x3C;
constexpr uint16_t kPe32Magic = 0x10B;
constexpr uint16_t kPe32PlusMagic = 0x20B;
constexpr uint64_t kCertificateEntryPe32 = 128;
constexpr uint64_t kCertificateEntryPe32Plus = 144;

bool readAt(File& file, uint64_t position, void* buffer, size_t n, uint64_t fileSize) {
  if (position > fileSize || fileSize - position < n) return false;
  file.seek(position);
  file.readExact(buffer, n);
  return true;
}

}  // namespace

std::optional<CertificateTable> findCertificateTable(File& file) {
  const uint64_t size = file.size();
  unsigned char mz[2];
  if (!readAt(file, 0, mz, 2, size) || mz[0] != 'M' || mz[1] != 'Z') return std::nullopt;
  unsigned char field[4];
  if (!readAt(file, kPeOffsetField, field, 4, size)) return std::nullopt;
  const uint64_t pe = readLe32(field);
  // Covers the signature (4 bytes), the file header (20) and the magic (2), so indexes here count
  // from the signature.
  unsigned char header[26];
  if (!readAt(file, pe, header, sizeof header, size) || std::memcmp(header, "PE\0\0", 4) != 0) return std::nullopt;
  const uint16_t optionalSize = static_cast<uint16_t>(header[20] | (header[21] << 8));
  const uint16_t magic = static_cast<uint16_t>(header[24] | (header[25] << 8));
  uint64_t entry = 0;
  if (magic == kPe32Magic)
    entry = kCertificateEntryPe32;
  else if (magic == kPe32PlusMagic)
    entry = kCertificateEntryPe32Plus;
  else
    return std::nullopt;
  // The optional header must reach past the 8-byte entry: at least 136 bytes for PE32, 152 for
  // PE32+.
  if (optionalSize < entry + 8) return std::nullopt;
  unsigned char directory[8];
  if (!readAt(file, pe + 24 + entry, directory, sizeof directory, size)) return std::nullopt;
  CertificateTable table{readLe32(directory), readLe32(directory + 4)};
  // Subtracting after the offset check avoids a sum: in a file of 1000 bytes, offset 900 allows a
  // size up to 100.
  if (table.offset == 0 || table.size == 0 || table.offset > size || size - table.offset < table.size)
    return std::nullopt;
  return table;
}

}  // namespace tw
