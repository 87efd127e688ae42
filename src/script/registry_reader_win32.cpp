/*
 * Turns the script's numeric root into a registry handle and passes the lookup on, returning its
 * answer unchanged.
 */
#include "script/registry_reader_win32.h"

#include "util/registry_win32.h"

namespace tw {

std::optional<std::string> Win32RegistryReader::readString(int32_t root, const std::string& path,
                                                           const std::string& name) const {
  return win32::readRegistryString(win32::predefinedRoot(root), path, name);
}

}  // namespace tw
