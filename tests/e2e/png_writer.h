// Writes 24-bit RGB pictures as PNG files (zlib for the image data and the checksums).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tw::test {

struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;  // rows top to bottom, R G B per pixel
  uint32_t at(int x, int y) const {  // 0x00RRGGBB
    const uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * 3];
    return (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
  }
};

// Throws std::runtime_error when the file cannot be written.
void writePng(const std::string& path, const RgbImage& image);

}  // namespace tw::test
