// Extraction speed and memory against the limit, measured in the same process run:
//   extract_bench prepare DIR MIB text|random   writes a MIB MiB file and its archive
//   extract_bench run DIR                       limits (plain copy of the stored bytes + bare
//                                               decoding of them, by libdeflate, the routine's
//                                               decoder, and by zlib's inflate), then
//                                               ExtractArchiveEntry
//   extract_bench scan FILE                     end-magic scan against a plain read of FILE
// Times are wall clock (best of three); peak memory is the process's peak working set.
#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#include <psapi.h>
#else
#include <sys/resource.h>
#endif

#include "package/archive_extract.h"
#include "package/archive_format.h"
#include "package/archive_writer.h"
#include "package/entry_digests.h"
#include "package/trailer.h"
#include "util/file_io.h"
#include "util/path.h"
#include "util/sha256.h"

using namespace tw;

namespace {

// The peak only rises during a process, so a reading covers everything done before it. Windows
// reports bytes and the other branch takes ru_maxrss as kilobytes, hence the different divisors. A
// failed query on Windows gives -1.
double peakMiB() {
#ifdef _WIN32
  PROCESS_MEMORY_COUNTERS c;
  c.cb = sizeof c;
  if (!GetProcessMemoryInfo(GetCurrentProcess(), &c, sizeof c)) return -1;
  return static_cast<double>(c.PeakWorkingSetSize) / 1048576.0;
#else
  rusage u;
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_maxrss) / 1024.0;
#endif
}

// Runs f three times and keeps the shortest time, so f must be repeatable and has to reset
// whatever an earlier pass left behind. Any setup or clean-up inside f is timed too.
double seconds(const std::function<void()>& f) {
  double best = 1e9;
  for (int i = 0; i < 3; ++i) {
    auto t0 = std::chrono::steady_clock::now();
    f();
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  return best;
}

// Writes mib blocks of generated data to a source file, packs that as the single entry "entry" and
// deletes the source. File names are appended directly to dir, so it must end in a separator; main
// sees to that.
int prepare(const std::string& dir, uint64_t mib, const std::string& kind) {
  createFolderChain(dir);
  std::string source = dir + "entry.src";
  {
    File f = File::open(source, OpenMode::Create);
    // The fixed seed makes every prepare with the same arguments generate the same data, so that
    // results can be compared between runs.
    std::mt19937 rng(42);
    std::string block(1 << 20, '\0');
    static const char* const kWords[] = {"setup ", "install ", "folder ", "registry ", "the ", "of ", "file ",
                                         "component ", "shortcut ", "uninstall ", "\r\n", "value ", "key "};
    for (uint64_t m = 0; m < mib; ++m) {
      // Only "random" selects the random bytes; any other word gives text.
      if (kind == "random") {
        for (size_t i = 0; i < block.size(); i += 4) {
          uint32_t v = rng();
          std::memcpy(&block[i], &v, 4);
        }
      } else {
        size_t i = 0;
        while (i < block.size()) {
          // The 13 must match the number of words in kWords.
          const char* w = kWords[rng() % 13];
          // The last word is cut where the block ends, so each block is exactly 1 MiB.
          size_t n = std::min(std::strlen(w), block.size() - i);
          std::memcpy(&block[i], w, n);
          i += n;
        }
      }
      f.write(block.data(), block.size());
    }
    // The source is closed before the archive writer is given its name.
    f.close();
  }
  ArchiveWriterOptions o;
  o.compressionLevel = 6;
  ArchiveWriter w(dir + "Data.idx", dir, o);
  w.addFile("entry", source, 0);
  w.finish();
  // Only after finish, when the writer is done with the source; run needs just the archive.
  deleteFile(source);
  std::printf("prepared %s: %llu MiB of %s data, stored %lld bytes\n", dir.c_str(),
              static_cast<unsigned long long>(mib), kind.c_str(), static_cast<long long>(w.entries()[0].storedSize));
  return 0;
}

enum class Decoder { Libdeflate, Zlib };

// The limit: the stored bytes copied to a scratch file, then decoded chunk by chunk with bare
// calls (one decoder, one call per chunk; zlib's stream reset per chunk) and nothing else, the
// output either dropped or written to a file.
void limitRun(const std::string& dir, bool writeTarget, Decoder decoder) {
  {
    // The scratch copy mirrors the first half of the work, and the decoding below reads from that
    // copy and not from the archive.
    File in = File::open(dir + "Data.iyz", OpenMode::Read);
    File out = File::open(dir + "limit.tmp", OpenMode::Create);
    std::vector<char> b(kCopyBlockSize);
    for (size_t n; (n = in.read(b.data(), b.size())) > 0;) out.write(b.data(), n);
    out.close();
  }
  File in = File::open(dir + "limit.tmp", OpenMode::Read);
  File out;
  if (writeTarget) out = File::open(dir + "limit.out", OpenMode::Create);
  // One output buffer serves all chunks and has kInflateSlack bytes beyond a full chunk. stream is
  // resized per chunk but keeps its capacity, so allocations soon stop.
  std::vector<unsigned char> stream, plain(kChunkSize + kInflateSlack);
  unsigned char header[kChunkHeaderSize];
  z_stream z{};
  // Both decoders are set up whichever one is used, so this cost is the same in the two
  // measurements.
  inflateInit(&z);
  libdeflate_decompressor* d = libdeflate_alloc_decompressor();
  // Chunks follow one another as a header and its stored bytes; a read that yields no complete
  // header ends the loop.
  while (in.read(header, sizeof header) == sizeof header) {
    ChunkHeader h = decodeChunkHeader(header);
    stream.resize(h.storedLength);
    in.readExact(stream.data(), stream.size());
    if (decoder == Decoder::Libdeflate) {
      size_t n = 0;
      libdeflate_zlib_decompress(d, stream.data(), stream.size(), plain.data(), plain.size(), &n);
    } else {
      // Resetting reuses the stream's memory, which a new inflateInit per chunk would allocate
      // again.
      inflateReset(&z);
      z.next_in = stream.data();
      z.avail_in = static_cast<uInt>(stream.size());
      z.next_out = plain.data();
      z.avail_out = static_cast<uInt>(plain.size());
      // Z_FINISH fits here because the whole input and room for the whole output are supplied in
      // one call.
      inflate(&z, Z_FINISH);
    }
    if (writeTarget) out.write(plain.data(), h.uncompressedSize);
  }
  libdeflate_free_decompressor(d);
  inflateEnd(&z);
  if (writeTarget) out.close();
  // The clean-up is part of the function, so its time counts in the measurement as well.
  deleteFile(dir + "limit.tmp");
  deleteFile(dir + "limit.out");
}

// The chunks' decoding alone, from memory to one buffer: libdeflate's time, and zlib's in zlib.
double decodeAlone(const std::string& dir, double& zlib) {
  std::string stored = readWholeFile(dir + "Data.iyz");
  std::vector<std::pair<size_t, ChunkHeader>> chunks;
  // Indexes the chunks beforehand, so that parsing headers stays out of both timings. The next
  // header lies kChunkHeaderSize + storedLength bytes on.
  for (size_t p = 0; p + kChunkHeaderSize <= stored.size();) {
    ChunkHeader h = decodeChunkHeader(reinterpret_cast<const unsigned char*>(stored.data() + p));
    chunks.push_back({p + kChunkHeaderSize, h});
    p += kChunkHeaderSize + h.storedLength;
  }
  std::vector<unsigned char> plain(kChunkSize + kInflateSlack);
  const auto* base = reinterpret_cast<const unsigned char*>(stored.data());
  libdeflate_decompressor* d = libdeflate_alloc_decompressor();
  // Every chunk is decoded into the same buffer, overwriting the one before, so neither file
  // access nor growing output takes part.
  double libdeflate = seconds([&] {
    for (const auto& [at, h] : chunks) {
      size_t n = 0;
      libdeflate_zlib_decompress(d, base + at, h.storedLength, plain.data(), plain.size(), &n);
    }
  });
  libdeflate_free_decompressor(d);
  z_stream z{};
  inflateInit(&z);
  zlib = seconds([&] {
    for (const auto& [at, h] : chunks) {
      inflateReset(&z);
      // zlib declares next_in without const by default, though inflate only reads from it.
      z.next_in = const_cast<unsigned char*>(base + at);
      z.avail_in = static_cast<uInt>(h.storedLength);
      z.next_out = plain.data();
      z.avail_out = static_cast<uInt>(plain.size());
      inflate(&z, Z_FINISH);
    }
  });
  inflateEnd(&z);
  return libdeflate;
}

int run(const std::string& dir) {
  // Taken before any work, as the baseline for the two later readings.
  double memBefore = peakMiB();
  // Four limit runs, each decoder with and without writing its output, so the extraction can be
  // set against either amount of work.
  double limitNoWrite = seconds([&] { limitRun(dir, false, Decoder::Libdeflate); });
  double limitWrite = seconds([&] { limitRun(dir, true, Decoder::Libdeflate); });
  double zlibNoWrite = seconds([&] { limitRun(dir, false, Decoder::Zlib); });
  double zlibWrite = seconds([&] { limitRun(dir, true, Decoder::Zlib); });
  double memAfterLimit = peakMiB();
  ArchiveExtractor x;
  int32_t size = 0;
  double extract = seconds([&] {
    // Removes the previous pass's output, so each pass writes a new file.
    deleteFile(dir + "entry.out");
    int32_t done = 0;
    ExtractResult r =
        x.ExtractArchiveEntry(dir + "Data.idx", dir, "entry", dir + "scratch.tmp", dir + "entry.out", false, done, {});
    if (r != ExtractResult::Extracted) std::printf("extraction failed: code %d\n", static_cast<int>(r));
    size = done;
  });
  // The same with the SHA-256 record naming the entry: hashed as it is written. Alternating
  // with plain runs, so both see the same machine.
  {
    // One more plain extraction provides the file whose digest goes into the record. The digest
    // thus comes from the extractor's own output: this part measures what the check costs, not
    // whether the archive holds the right data.
    deleteFile(dir + "entry.out");
    int32_t done = 0;
    x.ExtractArchiveEntry(dir + "Data.idx", dir, "entry", dir + "scratch.tmp", dir + "entry.out", false, done, {});
  }
  EntryDigests record;
  record.add("data", "entry", sha256Hex(readWholeFile(dir + "entry.out")));
  ArchiveExtractor checked;
  checked.setDigests(record);
  auto once = [&](ArchiveExtractor& with) {
    deleteFile(dir + "entry.out");
    int32_t done = 0;
    ExtractResult r =
        with.ExtractArchiveEntry(dir + "Data.idx", dir, "entry", dir + "scratch.tmp", dir + "entry.out", false, done, {});
    if (r != ExtractResult::Extracted) std::printf("extraction failed: code %d\n", static_cast<int>(r));
  };
  // Five rounds of three passes each, so both figures are the best of 15. Taking turns keeps a
  // slow spell of the machine from hitting only one of them.
  double plainBest = 1e9, checkedBest = 1e9;
  for (int i = 0; i < 5; ++i) {
    plainBest = std::min(plainBest, seconds([&] { once(x); }));
    checkedBest = std::min(checkedBest, seconds([&] { once(checked); }));
  }
  deleteFile(dir + "entry.out");
  // Read before decodeAlone, which loads the whole data file and would raise the peak.
  double memAfter = peakMiB();
  // Last: it holds the whole data file in memory.
  double zlibDecode = 0, libdeflateDecode = decodeAlone(dir, zlibDecode);
  std::printf("entry %d bytes\n", size);
  std::printf("limit (copy + bare libdeflate, output dropped): %.3f s\n", limitNoWrite);
  std::printf("limit (copy + bare libdeflate, output written): %.3f s\n", limitWrite);
  std::printf("copy + bare zlib inflate, output dropped:       %.3f s\n", zlibNoWrite);
  std::printf("copy + bare zlib inflate, output written:       %.3f s\n", zlibWrite);
  std::printf("ExtractArchiveEntry:                            %.3f s\n", extract);
  // Time over limit, so 1.00 equals the bare work and 1.25 means a quarter more time.
  std::printf("ratio to the limit without the target write:    %.2f (to zlib's: %.2f)\n", extract / limitNoWrite,
              extract / zlibNoWrite);
  std::printf("ratio to the limit with the target write:       %.2f (to zlib's: %.2f)\n", extract / limitWrite,
              extract / zlibWrite);
  // Divides the checked time by the plain one from the same alternating rounds, not by the earlier
  // extract figure.
  std::printf("ExtractArchiveEntry with the SHA-256 check:     %.3f s, without: %.3f s, ratio %.3f (limit 1.03)\n",
              checkedBest, plainBest, checkedBest / plainBest);
  // Above 1 means that libdeflate was the faster of the two.
  std::printf("copy + decode, zlib / libdeflate:               %.2f\n", zlibNoWrite / limitNoWrite);
  std::printf("decoding alone, in memory: libdeflate %.3f s, zlib %.3f s, zlib / libdeflate: %.2f\n",
              libdeflateDecode, zlibDecode, zlibDecode / libdeflateDecode);
  std::printf("peak memory: %.1f MiB at start, %.1f MiB after the limit runs, %.1f MiB after the extraction\n",
              memBefore, memAfterLimit, memAfter);
  return 0;
}

int scan(const std::string& path) {
  File f = File::open(path, OpenMode::Read);
  double plain = seconds([&] {
    // The passes share one open file, so each has to go back to the start; otherwise the second
    // would find nothing left to read.
    f.seek(0);
    std::vector<char> b(1 << 20);
    // The bytes are dropped: the loop measures reading alone, as the yardstick for the scan.
    while (f.read(b.data(), b.size()) > 0) {
    }
  });
  bool found = false;
  // Runs after the plain reads, so the system may already have the file cached. found keeps the
  // result of the last pass.
  double magic = seconds([&] { found = findEndMagic(f).has_value(); });
  std::printf("scan of %llu bytes (magic %s): %.3f s, plain read %.3f s, ratio %.2f\n",
              static_cast<unsigned long long>(f.size()), found ? "found" : "absent", magic, plain, magic / plain);
  return 0;
}

}  // namespace

// Each command needs its exact number of arguments; anything else prints the usage and returns 2.
// Exceptions end up as a message and exit code 1, including the one std::stoull throws when MIB is
// not a number.
int main(int argc, char** argv) {
  std::vector<std::string> a(argv + 1, argv + argc);
  try {
    if (a.size() == 4 && a[0] == "prepare") return prepare(withTrailingSeparator(a[1]), std::stoull(a[2]), a[3]);
    if (a.size() == 2 && a[0] == "run") return run(withTrailingSeparator(a[1]));
    if (a.size() == 2 && a[0] == "scan") return scan(a[1]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "extract_bench: %s\n", e.what());
    return 1;
  }
  std::fprintf(stderr, "usage: extract_bench prepare DIR MIB text|random | run DIR | scan FILE\n");
  return 2;
}
