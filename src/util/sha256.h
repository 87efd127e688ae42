// SHA-256 (FIPS 180-4), portable: the uninstall log's fingerprint is computed by the setup and
// checked by the uninstaller on every supported system, the older ones whose crypto providers
// know no SHA-256 included. Where the processor has the x86 SHA instructions they do the rounds
// (several times faster: every installed file is hashed as it is written); the result is the same.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tw {

class Sha256 {
 public:
  Sha256();
  void update(const void* data, size_t size);
  void update(std::string_view data) { update(data.data(), data.size()); }
  // The digest of everything given so far, as 64 lower-case hexadecimal digits. The object
  // stays usable: later updates continue the same message.
  std::string hexDigest() const;

  // For tests: the portable rounds even where the processor has the SHA instructions.
  static void usePortableRounds(bool on);
  // Whether the rounds run on the processor's SHA instructions (unless usePortableRounds).
  static bool hasShaInstructions();

 private:
  void blocks(const uint8_t* p, size_t count);
  void block(const uint8_t* p);
  uint32_t state_[8];
  uint8_t buffer_[64];
  size_t buffered_ = 0;
  uint64_t length_ = 0;  // bytes
};

std::string sha256Hex(std::string_view data);

}  // namespace tw
