// Registry reads the portable core needs, behind a small interface: the runtime passes the
// Win32 implementation (registry_reader_win32.h), tools pass one that finds nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tw {

class RegistryReader {
 public:
  virtual ~RegistryReader() = default;
  // The text of value `name` (empty: the key's default value) in key `path` below the
  // predefined root `root` (a handle value such as kRootLocalMachine, script_value.h).
  // Nothing when the root is 0 or unknown, the key cannot be opened, the value is missing or
  // it is not a string. The text is taken as stored: environment references stay.
  virtual std::optional<std::string> readString(int32_t root, const std::string& path,
                                                const std::string& name) const = 0;
};

// Finds nothing; for tools that read a script away from its target machine.
class NoRegistry : public RegistryReader {
 public:
  std::optional<std::string> readString(int32_t, const std::string&, const std::string&) const override {
    return std::nullopt;
  }
};

}  // namespace tw
