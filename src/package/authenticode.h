// What a package's Authenticode signature says, read without any crypto library: who signed
// (the signing certificate's subject) and whether the bytes it covers still hash to the digest
// it carries. Whether the certificate is to be trusted is the system's question, not this one.
//
// The signed digest is SHA-256 over the whole file except three parts: the optional header's
// checksum (4 bytes), the certificate table's directory entry (8 bytes), and the table itself.
// The table holds one WIN_CERTIFICATE: length (4), revision (2), type (2, 2 = PKCS#7), then a
// DER PKCS#7 SignedData whose SpcIndirectDataContent carries the digest as a DigestInfo.
#pragma once

#include <string>

#include "util/file_io.h"

namespace tw {

struct SignatureCheck {
  bool present = false;        // the file has a certificate table
  bool readable = false;       // and it holds a SHA-256 Authenticode digest and a certificate
  bool matches = false;        // the digest is that of the bytes as they are now
  std::string subject;         // "/CN=.../O=...", as tools print it
  std::string problem;         // why it is not readable
};

// Throws IoError when the file cannot be read.
SignatureCheck checkSignature(File& file);

}  // namespace tw
