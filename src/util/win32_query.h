// Win32 only. Calls a query that fills a caller's buffer and returns the length it wrote, or
// the length it needs when the buffer is too small; grows the buffer until the text fits.
#pragma once

#include <string>
#include <vector>

namespace tw {

template <typename Query>
std::string queryWin32Text(Query query) {
  std::vector<char> buffer(261);
  for (int attempt = 0; attempt < 4; ++attempt) {
    unsigned long n = static_cast<unsigned long>(query(buffer.data(), static_cast<unsigned>(buffer.size())));
    if (n == 0) return "";
    if (n < buffer.size()) return std::string(buffer.data(), n);
    buffer.resize(static_cast<size_t>(n) + 1);
  }
  return "";
}

}  // namespace tw
