// Where an Authenticode signature sits in an executable: the certificate table.
//
// The parts of a PE file read here (integers little-endian):
//
//   0x3C            4   offset L of the "PE\0\0" signature
//   L               4   "PE\0\0"
//   L + 4           20  file header; at L + 20, 2 bytes: size of the optional header
//   L + 24          2   optional header magic: 0x10B (PE32) or 0x20B (PE32+)
//   L + 24 + D      8   data directory 4, the certificate table: file offset, size
//                       (D = 128 for PE32, 144 for PE32+)
//
// A signer appends the table behind everything else, so whatever the program carries after
// its image (the package trailer) stays where it was, just before the table.
#pragma once

#include <cstdint>
#include <optional>

#include "util/file_io.h"

namespace tw {

struct CertificateTable {
  uint64_t offset = 0;  // absolute position of the table's first byte
  uint64_t size = 0;
};

// The certificate table of the PE file, when it has one that lies inside the file. Nothing
// for a file that is not a PE file or has no table. Throws IoError when the file cannot be read.
std::optional<CertificateTable> findCertificateTable(File& file);

}  // namespace tw
