// The file version a program or library states in its version resource.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tw::win32 {

// VS_FIXEDFILEINFO's file version, dwFileVersionMS in the high half; nothing for a file without
// a version resource (or no module at all). The file is mapped as data: no code of it runs.
std::optional<uint64_t> fileVersionOf(const std::string& path);

}  // namespace tw::win32
