/*
 * Writes a setup archive as an index and a data file in the folder, then joins both to the runtime
 * as one executable; the clock stands apart.
 */
#include "bench_package.h"

#include <windows.h>

#include <cstdint>

#include "package/archive_writer.h"
#include "package/package_writer.h"
#include "test_package.h"
#include "util/file_io.h"

namespace tw::test {

namespace {

// Incompressible bytes, stored as they are.
std::string noise(size_t n, uint32_t seed) {
  std::string s(n, '\0');
  uint32_t x = seed;
  for (size_t i = 0; i < n; ++i) {
    // A zero state would stay zero through all three shifts, so the seed must not be 0.
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    s[i] = static_cast<char>(x);
  }
  return s;
}

}  // namespace

double now() {
  LARGE_INTEGER f, c;
  QueryPerformanceFrequency(&f);
  QueryPerformanceCounter(&c);
  // Ticks over ticks per second: 25000000 at 10000000 gives 2.5.
  return static_cast<double>(c.QuadPart) / static_cast<double>(f.QuadPart);
}

std::string buildBenchPackage(const std::string& folder, size_t mib) {
  // The folder must end in a separator, as file names are joined straight onto it.
  createFolderChain(folder);
  ArchiveWriterOptions options;
  options.dataFileName = "setup.iyz";
  options.compressionLevel = 0;
  {
    // The block destroys the writer before the package takes its files.
    ArchiveWriter w(folder + "setup.idx", folder, options);
    w.addBytes("setup.mtw", "[General]\r\nAppname=Bench\r\n", 0x30210000);
    w.addBytes("setup.lng", englishLanguage(), 0x30210000);
    // Seeds run 1, 2, 3, so no blob starts from zero.
    for (size_t i = 0; i < mib; ++i) w.addBytes("blob" + std::to_string(i), noise(1 << 20, static_cast<uint32_t>(i + 1)), 0x30210000);
    w.finish();
  }
  std::string out = folder + "setup.exe";
  PackageWriter p(out, runtimePath());
  p.addFile("setup.idx", folder + "setup.idx");
  p.addFile("setup.iyz", folder + "setup.iyz");
  p.finish();
  return out;
}

}  // namespace tw::test
