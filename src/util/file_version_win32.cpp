#include "util/file_version_win32.h"

#include <windows.h>

#include <cstring>

namespace tw::win32 {

std::optional<uint64_t> fileVersionOf(const std::string& path) {
  HMODULE module = LoadLibraryExA(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (!module) return std::nullopt;
  std::optional<uint64_t> version;
  HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(16));  // VS_VERSION_INFO, RT_VERSION
  HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
  const auto* bytes = loaded ? static_cast<const unsigned char*>(LockResource(loaded)) : nullptr;
  const DWORD size = found ? SizeofResource(module, found) : 0;
  // The fixed part follows the block's header and key at the next 32-bit boundary; its
  // signature finds it wherever the key's length put it.
  constexpr uint32_t kSignature = 0xFEEF04BD;
  for (DWORD at = 0; bytes && at + 16 <= size; at += 4) {
    uint32_t field[4];
    std::memcpy(field, bytes + at, sizeof field);
    if (field[0] != kSignature) continue;
    version = (uint64_t{field[2]} << 32) | field[3];
    break;
  }
  FreeLibrary(module);
  return version;
}

}  // namespace tw::win32
