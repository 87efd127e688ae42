// How the registry phase turns a script entry's VALUE text into the data it stores, and the
// names it knows for roots and value types. Portable: the phase does the storing.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace tw {

// The root names the phase recognises (already upper-cased by the caller); 0 for any other,
// for which the phase keeps HKEY_CURRENT_USER.
int32_t registryRootByName(std::string_view upperName);

// TYPE texts (lower case) and how each is stored.
enum class RegistryStore { String, Binary, Dword, Nothing };
RegistryStore registryStoreFor(std::string_view lowerType);

// "reg_dword": optional leading blanks, then an optional sign and decimal digits in the
// signed 32-bit range, or "$" and up to 32 bits of hex ("$FFFFFFFF" is -1). Everything else,
// the empty text, "0x10", "12ab" and out-of-range numbers included, is 0.
int32_t registryDwordFromText(std::string_view text);

// "reg_binary": two hex digits per byte, the pairs at positions 1, 4, 7, ... (one separator
// of any kind between pairs, never looked at); a single character left at the end is
// ignored, so "" and "1" give no bytes. goOn runs before every pair; false stops the
// conversion as Cancelled. A pair that is not two hex digits stops it as BadPair.
enum class BinaryTextResult { Converted, Cancelled, BadPair };
struct BinaryText {
  BinaryTextResult result = BinaryTextResult::Converted;
  std::string bytes;    // the bytes converted so far
  size_t badPairAt = 0;  // 0-based offset of the bad pair
};
BinaryText registryBinaryFromText(std::string_view text, const std::function<bool()>& goOn);

}  // namespace tw
