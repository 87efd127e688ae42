// Registry reads on the real Win32 API (A functions). Win32 builds only.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>

namespace tw::win32 {

// The predefined root for a handle value written as a signed 32-bit number in scripts
// (HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_USERS, HKEY_CURRENT_CONFIG);
// nullptr for 0 and for every other number, which is never taken as a handle.
HKEY predefinedRoot(int32_t root);

struct RegistryValue {
  DWORD type = REG_NONE;
  std::string data;  // raw bytes as stored
};

// Opens root\path for reading without creating it and reads value `name` (empty: the key's
// default value). Nothing when the key cannot be opened or the value is missing.
std::optional<RegistryValue> readRegistryValue(HKEY root, const std::string& path, const std::string& name);

// A REG_SZ or REG_EXPAND_SZ value as stored (not expanded), cut at its first NUL; nothing for
// other types.
std::optional<std::string> readRegistryString(HKEY root, const std::string& path, const std::string& name);

}  // namespace tw::win32
