/*
 * Reads the link /proc/self/exe, doubling the buffer until the target fits.
 */
#include <limits.h>
#include <unistd.h>

#include <vector>

#include "util/executable_path.h"

namespace tw {

std::string executablePath() {
  std::vector<char> buffer(PATH_MAX);
  for (;;) {
    ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return std::string();
    // readlink cuts a long target without an error, so a full buffer may hold only part.
    if (static_cast<size_t>(n) < buffer.size()) return std::string(buffer.data(), static_cast<size_t>(n));
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace tw
