// The registry reader on the real registry. Win32 builds only.
#pragma once

#include "script/registry_reader.h"

namespace tw {

class Win32RegistryReader : public RegistryReader {
 public:
  std::optional<std::string> readString(int32_t root, const std::string& path,
                                        const std::string& name) const override;
};

}  // namespace tw
