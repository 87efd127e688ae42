#include "util/registry_win32.h"

#include <vector>

namespace tw::win32 {

HKEY predefinedRoot(int32_t root) {
  // The cast turns the signed script number into the unsigned form of the cases: -2147483647
  // becomes 0x80000001, the current user's root.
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
  // The value can grow between two queries, so each resize is followed by a fresh query. After
  // eight tries without success the result stays empty.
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
  // Stored strings need not end in a NUL; without one the whole data is kept.
  size_t nul = text.find('\0');
  if (nul != std::string::npos) text.resize(nul);
  return text;
}

LONG RegistryKey::openKey(const std::string& path) {
  // Closing first matters because RegCreateKeyExA overwrites key_, and the old handle would be
  // lost.
  closeKey();
  const char* sub = path.c_str();
  if (*sub == '\\') ++sub;
  return RegCreateKeyExA(root_, sub, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key_, nullptr);
}

void RegistryKey::closeKey() {
  if (key_) RegCloseKey(key_);
  key_ = nullptr;
}

LONG RegistryKey::write(const std::string& name, DWORD type, const void* data, size_t size) {
  if (!key_) return ERROR_INVALID_HANDLE;
  // The API takes a 32-bit length, so a larger size would be silently cut by the cast below.
  if (size > 0xFFFFFFFFu) return ERROR_INVALID_PARAMETER;
  return RegSetValueExA(key_, name.c_str(), 0, type, static_cast<const BYTE*>(data), static_cast<DWORD>(size));
}

LONG RegistryKey::writeString(const std::string& name, const std::string& text) {
  return write(name, REG_SZ, text.c_str(), text.size() + 1);
}

LONG RegistryKey::writeInteger(const std::string& name, int32_t value) {
  const DWORD v = static_cast<DWORD>(value);
  return write(name, REG_DWORD, &v, sizeof v);
}

LONG RegistryKey::writeBinary(const std::string& name, const std::string& bytes) {
  return write(name, REG_BINARY, bytes.data(), bytes.size());
}

LONG RegistryKey::deleteValue(const std::string& name) {
  if (!key_) return ERROR_INVALID_HANDLE;
  return RegDeleteValueA(key_, name.c_str());
}

std::string systemErrorText(DWORD code) {
  char* buffer = nullptr;
  DWORD n = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                           nullptr, code, 0, reinterpret_cast<LPSTR>(&buffer), 0, nullptr);
  // The system allocated this buffer, so the text is copied out before LocalFree gives it back.
  std::string text = n && buffer ? std::string(buffer, n) : std::string();
  if (buffer) LocalFree(buffer);
  // Line end, blanks and full stop all go: "Access is denied.\r\n" becomes "Access is denied".
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.'))
    text.pop_back();
  return text.empty() ? "error " + std::to_string(code) : text;
}

}  // namespace tw::win32
