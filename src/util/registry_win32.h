// Registry reads and writes on the real Win32 API (A functions). Win32 builds only.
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

// One open key under a root, as the installation's phases use it: the root starts as
// HKEY_CURRENT_USER, openKey creates the key and every missing key above it, and each write
// returns the system's code (ERROR_INVALID_HANDLE while no key is open). The key closes when
// another is opened and with the object.
class RegistryKey {
 public:
  RegistryKey() = default;
  ~RegistryKey() { closeKey(); }
  RegistryKey(const RegistryKey&) = delete;
  RegistryKey& operator=(const RegistryKey&) = delete;

  void setRoot(HKEY root) { root_ = root; }
  HKEY root() const { return root_; }
  // path is relative to the root; one leading backslash is dropped. Full access is asked for.
  LONG openKey(const std::string& path);
  void closeKey();
  bool isOpen() const { return key_ != nullptr; }

  // REG_SZ: the text and its terminating zero, as readers of string values expect.
  LONG writeString(const std::string& name, const std::string& text);
  LONG writeInteger(const std::string& name, int32_t value);  // REG_DWORD
  LONG writeBinary(const std::string& name, const std::string& bytes);
  LONG deleteValue(const std::string& name);

 private:
  LONG write(const std::string& name, DWORD type, const void* data, size_t size);
  HKEY root_ = HKEY_CURRENT_USER;
  HKEY key_ = nullptr;
};

// The system's text for an error code, without the trailing line end; "error N" when it has
// none.
std::string systemErrorText(DWORD code);

}  // namespace tw::win32
