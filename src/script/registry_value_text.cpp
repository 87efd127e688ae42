/*
 * Maps registry names and types to their codes and converts VALUE text to a number or bytes,
 * without touching the registry. Unknown names and types get a fallback result, while a failed
 * binary conversion is reported in the returned structure.
 */
#include "script/registry_value_text.h"

#include "script/script_value.h"
#include "util/text.h"

namespace tw {

namespace {

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

int32_t registryRootByName(std::string_view upperName) {
  for (int32_t root : {kRootClassesRoot, kRootCurrentUser, kRootLocalMachine}) {
    if (upperName == rootName(root)) return root;
  }
  return 0;
}

RegistryStore registryStoreFor(std::string_view lowerType) {
  if (lowerType == "reg_sz" || lowerType == "reg_expand_sz" || lowerType == "reg_multi_sz") return RegistryStore::String;
  if (lowerType == "reg_binary") return RegistryStore::Binary;
  if (lowerType == "reg_dword") return RegistryStore::Dword;
  return RegistryStore::Nothing;
}

int32_t registryDwordFromText(std::string_view text) {
  size_t start = 0;
  while (start < text.size() && (text[start] == ' ' || text[start] == '\t')) ++start;
  return readInt32(text.substr(start), 0, IntSyntax{false});
}

BinaryText registryBinaryFromText(std::string_view text, const std::function<bool()>& goOn) {
  BinaryText out;
  // Three characters per byte, the last without a separator: "0A FF" has 5 characters, so 5 / 3 +
  // 1 reserves 2 bytes.
  out.bytes.reserve(text.size() / 3 + 1);
  for (size_t p = 0; p + 1 < text.size(); p += 3) {
    if (!goOn()) {
      out.result = BinaryTextResult::Cancelled;
      return out;
    }
    int high = hexDigit(text[p]);
    int low = hexDigit(text[p + 1]);
    // "0A G1" stops here with badPairAt 3, and the byte 0x0A stays in the result.
    if (high < 0 || low < 0) {
      out.result = BinaryTextResult::BadPair;
      out.badPairAt = p;
      return out;
    }
    out.bytes += static_cast<char>(high * 16 + low);
  }
  return out;
}

}  // namespace tw
