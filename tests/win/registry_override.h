// Sets a registry value for the length of a test and puts back what was there before
// (or removes the value when there was none).
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace tw::test {

// Saves one value's type and bytes when constructed and writes them back when destroyed, so the
// old state returns even when a failed assertion leaves the test early. setString and setDword
// turn their argument into raw bytes for write, which the destructor also uses for the saved ones.
// Overrides of the same value must nest, as locals do: the last one made restores first.
class RegistryOverride {
 public:
  RegistryOverride(HKEY root, std::string path, std::string name)
      : root_(root), path_(std::move(path)), name_(std::move(name)) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(root_, path_.c_str(), 0, KEY_READ, &key) == ERROR_SUCCESS) {
      DWORD size = 0;
      // Without a buffer the first query gives just the type and size; the second fills data_.
      if (RegQueryValueExA(key, name_.c_str(), nullptr, &type_, nullptr, &size) == ERROR_SUCCESS) {
        data_.resize(size);
        had_ = RegQueryValueExA(key, name_.c_str(), nullptr, &type_, data_.data(), &size) == ERROR_SUCCESS;
      }
      RegCloseKey(key);
    }
  }
  ~RegistryOverride() {
    if (had_)
      write(type_, data_);
    else
      remove();
  }
  // A copy would put the old value back when it dies, in the middle of a test.
  RegistryOverride(const RegistryOverride&) = delete;
  RegistryOverride& operator=(const RegistryOverride&) = delete;

  bool setString(const std::string& text, DWORD type = REG_SZ) {
    std::vector<BYTE> bytes(text.begin(), text.end());
    // String data in the registry includes its terminating zero: "Dir" is stored as 4 bytes.
    bytes.push_back(0);
    return write(type, bytes);
  }
  bool setDword(DWORD v) {
    std::vector<BYTE> bytes(reinterpret_cast<BYTE*>(&v), reinterpret_cast<BYTE*>(&v) + sizeof v);
    return write(REG_DWORD, bytes);
  }
  // Takes away the value but leaves its key, even one that write created.
  void remove() {
    HKEY key = nullptr;
    if (RegOpenKeyExA(root_, path_.c_str(), 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) return;
    RegDeleteValueA(key, name_.c_str());
    RegCloseKey(key);
  }

 private:
  bool write(DWORD type, const std::vector<BYTE>& bytes) {
    HKEY key = nullptr;
    if (RegCreateKeyExA(root_, path_.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS)
      return false;
    bool ok = RegSetValueExA(key, name_.c_str(), 0, type, bytes.data(), static_cast<DWORD>(bytes.size())) == ERROR_SUCCESS;
    RegCloseKey(key);
    return ok;
  }

  HKEY root_;
  std::string path_, name_;
  DWORD type_ = REG_NONE;
  std::vector<BYTE> data_;
  bool had_ = false;
};

}  // namespace tw::test
