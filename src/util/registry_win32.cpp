#include "util/registry_win32.h"

#include <vector>

namespace tw::win32 {

HKEY predefinedRoot(int32_t root) {
  switch (static_cast<uint32_t>(root)) {
    case 0x80000000u: return HKEY_CLASSES_ROOT;
    case 0x80000001u: return HKEY_CURRENT_USER;
    case 0x80000002u: return HKEY_LOCAL_MACHINE;
    case 0x80000003u: return HKEY_USERS;
    case 0x80000005u: return HKEY_CURRENT_CONFIG;
    default: return nullptr;
  }
}

std::optional<RegistryValue> readRegistryValue(HKEY root, const std::string& path, const std::string& name) {
  if (!root) return std::nullopt;
  HKEY key = nullptr;
  if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return std::nullopt;
  std::optional<RegistryValue> result;
  std::vector<char> buffer(256);
  for (int attempt = 0; attempt < 8; ++attempt) {
    DWORD type = REG_NONE;
    DWORD size = static_cast<DWORD>(buffer.size());
    LONG rc = RegQueryValueExA(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &size);
    if (rc == ERROR_MORE_DATA) {
      buffer.resize(static_cast<size_t>(size) + 1);
      continue;
    }
    if (rc == ERROR_SUCCESS) result = RegistryValue{type, std::string(buffer.data(), size)};
    break;
  }
  RegCloseKey(key);
  return result;
}

std::optional<std::string> readRegistryString(HKEY root, const std::string& path, const std::string& name) {
  auto v = readRegistryValue(root, path, name);
  if (!v || (v->type != REG_SZ && v->type != REG_EXPAND_SZ)) return std::nullopt;
  std::string text = std::move(v->data);
  size_t nul = text.find('\0');
  if (nul != std::string::npos) text.resize(nul);
  return text;
}

}  // namespace tw::win32
