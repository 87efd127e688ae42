// Colours as scripts write them: 0x00BBGGRR, or 0x80000000 + n for the system colour n.
#pragma once

#include <windows.h>

#include <cstdint>

namespace tw {

inline COLORREF resolveColor(uint32_t value) {
  if (value & 0x80000000u) return GetSysColor(static_cast<int>(value & 0xFFu));
  return static_cast<COLORREF>(value & 0x00FFFFFFu);
}

}  // namespace tw
