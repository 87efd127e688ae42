// install_bench WORK RUNS: the installation run under Wine against NSIS and against the limit,
// all in one run. WORK holds what scripts/bench-install.sh prepared:
//   bench-setup.exe  our package of the payload, as twpack built it
//   small-setup.exe  the same with a payload of one small file (for the peak memory)
//   bench-nsis.exe   NSIS's installer of the same payload
//   payload\         the payload's files
//   unpacked\        the package's archives (twpack unpack), for the in-process figures
// Reports, best of RUNS each:
//   - ours: Next on the Summary page to the Complete page, and the whole process (start to exit);
//   - NSIS with /S, the whole process;
//   - the limit: a plain copy of the payload's files plus a bare inflate of the data archive;
//   - the same extraction in this process without any window (straight from the volume, and
//     through the scratch file), for the cost of the window and the message processing;
//   - the peak memory of our setup for the payload and for the small one (run first, it also
//     warms the Wine server).
// Not a test: it reports figures and asserts nothing.
#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "bench_package.h"
#include "forms/control_ids.h"
#include "gui_driver.h"
#include "package/archive_extract.h"
#include "package/archive_index.h"
#include "package/chunk_inflater.h"
#include "test_package.h"
#include "util/file_io.h"
#include "util/text.h"
#include "wizard_driver.h"

using namespace tw;
using namespace tw::test;

namespace {

constexpr DWORD kTimeout = 120000;

std::string windowsPath(const std::string& p) { return !p.empty() && p[0] == '/' ? hostPath(p) : p; }

struct Peak {
  size_t workingSet = 0;
  size_t privateBytes = 0;
};

void samplePeak(DWORD pid, Peak& peak) {
  HANDLE h = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pid);
  if (!h) return;
  PROCESS_MEMORY_COUNTERS c = {};
  c.cb = sizeof c;
  if (GetProcessMemoryInfo(h, &c, sizeof c)) {
    peak.workingSet = std::max(peak.workingSet, static_cast<size_t>(c.PeakWorkingSetSize));
    peak.privateBytes = std::max(peak.privateBytes, static_cast<size_t>(c.PeakPagefileUsage));
  }
  CloseHandle(h);
}

// Polls until done() or the time-out, sampling the process's peak memory on the way.
bool waitSampling(DWORD pid, Peak& peak, const std::function<bool()>& done) {
  double start = now();
  while (now() - start < kTimeout / 1000.0) {
    samplePeak(pid, peak);
    if (done()) return true;
    Sleep(50);  // seldom: every look at the setup's windows is work for the one Wine server it shares
  }
  return false;
}

struct OurRun;
OurRun& fail(OurRun& r, const char* what);

struct OurRun {
  double run = 0;    // Next on Summary to the Complete page
  double whole = 0;  // start to exit
  Peak peak;
  bool ok = false;
};

OurRun& fail(OurRun& r, const char* what) {
  std::fprintf(stderr, "install_bench: %s\n", what);
  return r;
}

OurRun runOurs(const std::string& package, const std::string& tmp, const std::string& dest) {
  OurRun r;
  removeFolderTree(tmp);
  removeFolderTree(dest);
  createFolderChain(tmp);
  double start = now();
  SetupProcess p(package, {}, tmp);
  HWND w = waitFor([&] { return findWindowWithControl(p.pid(), IDC_WIZARD_BTNNEXT); }, kTimeout);
  if (!w) return fail(r, "no wizard");
  WizardDriver wizard(w);
  if (!wizard.waitPage("Welcome") || !wizard.next("Destination")) return fail(r, "no Destination page");
  setText(wizard.control(IDC_DEST_EDTDEST), dest);
  if (!wizard.next("Summary")) return fail(r, "no Summary page");
  double next = now();
  click(wizard.control(IDC_WIZARD_BTNNEXT));
  if (!waitSampling(p.pid(), r.peak, [&] { return wizard.currentPage() == "Complete"; })) return fail(r, "no Complete page");
  r.run = now() - next;
  click(wizard.control(IDC_WIZARD_BTNNEXT));
  if (!waitSampling(p.pid(), r.peak, [&] { return !p.running(); })) return fail(r, "Finish did not end it");
  r.whole = now() - start;
  r.ok = true;
  return r;
}

double runNsis(const std::string& installer, const std::string& dest, Peak& peak) {
  removeFolderTree(dest);
  double start = now();
  SetupProcess p(installer, {"/S", "/D=" + dest}, "");
  if (!waitSampling(p.pid(), peak, [&] { return !p.running(); })) return -1;
  return now() - start;
}

void copyTree(const std::string& from, const std::string& to) {
  createFolder(to);
  for (const FolderEntry& e : listFolder(from)) {
    if (e.isFolder)
      copyTree(from + e.name + "\\", to + e.name + "\\");
    else
      CopyFileA((from + e.name).c_str(), (to + e.name).c_str(), FALSE);
  }
}

class Discard : public ByteOutput {
 public:
  void write(const void*, size_t n) override { bytes += n; }
  uint64_t bytes = 0;
};

class VolumeInput : public ByteInput {
 public:
  explicit VolumeInput(File& f) : f_(f) {}
  size_t read(void* buffer, size_t n) override { return f_.read(buffer, n); }

 private:
  File& f_;
};

// Every entry's chunks inflated into nothing: the decompression alone.
double bareInflate(const std::string& unpacked, const std::vector<IndexEntry>& entries) {
  double start = now();
  ChunkInflater inflater;
  File volume = File::open(unpacked + entries.front().archive, OpenMode::Read);
  Discard out;
  for (const IndexEntry& e : entries) {
    volume.seek(static_cast<uint64_t>(e.offset));
    VolumeInput in(volume);
    inflater.inflateEntry(in, static_cast<uint64_t>(e.storedSize), static_cast<uint64_t>(e.size), out,
                          [](const ChunkReport&) {});
  }
  return now() - start;
}

// The file phase's extraction without a window: every entry into its target.
double extractAll(const std::string& unpacked, const std::vector<IndexEntry>& entries, const std::string& dest,
                  const std::string& tmp, bool direct) {
  removeFolderTree(dest);
  createFolderChain(dest);
  createFolderChain(tmp);
  ArchiveExtractor x;
  x.setDirectReads(direct);
  double start = now();
  x.holdIndex(unpacked + "Data.idx");
  for (const IndexEntry& e : entries) {
    std::string target = dest + replaceAll(e.name, "%componentdir%\\", "");
    std::string folder = target.substr(0, target.find_last_of('\\'));
    if (!folderExists(folder)) createFolderChain(folder);
    int32_t done = 0;
    x.ExtractArchiveEntry(unpacked + "Data.idx", unpacked, e.name, tmp + "_mtwtmp.~", target, false, done, {});
  }
  return now() - start;
}

double best(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

std::string list(const std::vector<double>& v) {
  std::string s;
  for (double t : v) {
    char b[32];
    std::snprintf(b, sizeof b, "%s%.2f", s.empty() ? "" : ", ", t);
    s += b;
  }
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::printf("usage: install_bench WORK RUNS\n");
    return 1;
  }
  std::string work = windowsPath(argv[1]);
  if (work.back() != '\\') work += '\\';
  int runs = std::max(1, std::atoi(argv[2]));
  std::string unpacked = work + "unpacked\\";
  std::vector<IndexEntry> entries = readIndex(unpacked + "Data.idx");
  uint64_t payloadBytes = 0;
  for (const IndexEntry& e : entries) payloadBytes += static_cast<uint64_t>(e.size);

  std::vector<double> ourRun, ourWhole, nsis, copy, inflate, direct, scratch;
  Peak ourPeak, smallPeak, nsisPeak;
  // The small package first: it warms the Wine server and gives the peak memory of a payload of
  // one small file.
  OurRun small = runOurs(work + "small-setup.exe", work + "tmp\\", work + "dest-small");
  if (!small.ok) {
    std::printf("install_bench: the small package did not reach the Complete page and end\n");
    return 1;
  }
  smallPeak = small.peak;
  for (int i = 0; i < runs; ++i) {
    std::fprintf(stderr, "install_bench: run %d of %d\n", i + 1, runs);
    OurRun r = runOurs(work + "bench-setup.exe", work + "tmp\\", work + "dest-ours");
    if (!r.ok) {
      std::printf("install_bench: our setup did not reach the Complete page and end\n");
      return 1;
    }
    ourRun.push_back(r.run);
    ourWhole.push_back(r.whole);
    ourPeak.workingSet = std::max(ourPeak.workingSet, r.peak.workingSet);
    ourPeak.privateBytes = std::max(ourPeak.privateBytes, r.peak.privateBytes);
    double n = runNsis(work + "bench-nsis.exe", work + "dest-nsis", nsisPeak);
    if (n < 0) {
      std::printf("install_bench: the NSIS installer did not end\n");
      return 1;
    }
    nsis.push_back(n);
    removeFolderTree(work + "copy");
    double t = now();
    copyTree(work + "payload\\", work + "copy\\");
    copy.push_back(now() - t);
    inflate.push_back(bareInflate(unpacked, entries));
    direct.push_back(extractAll(unpacked, entries, work + "dest-bare\\", work + "tmp-bare\\", true));
    scratch.push_back(extractAll(unpacked, entries, work + "dest-bare\\", work + "tmp-bare\\", false));
  }
  double limit = best(copy) + best(inflate);
  std::printf("payload:                  %llu bytes in %zu entries\n", static_cast<unsigned long long>(payloadBytes),
              entries.size());
  std::printf("ours, Next to Complete:   %.2f s, best of [%s]\n", best(ourRun), list(ourRun).c_str());
  std::printf("ours, whole process:      %.2f s, best of [%s]\n", best(ourWhole), list(ourWhole).c_str());
  std::printf("NSIS /S, whole process:   %.2f s, best of [%s]\n", best(nsis), list(nsis).c_str());
  std::printf("limit: copy + inflate:    %.2f s = %.2f s plain copy [%s] + %.2f s bare inflate [%s]\n", limit,
              best(copy), list(copy).c_str(), best(inflate), list(inflate).c_str());
  std::printf("no window, direct reads:  %.2f s [%s]\n", best(direct), list(direct).c_str());
  std::printf("no window, scratch copy:  %.2f s [%s]\n", best(scratch), list(scratch).c_str());
  std::printf("ratio run / NSIS:         %.2fx (goal: at most 0.9x)\n", best(ourRun) / best(nsis));
  std::printf("ratio whole / NSIS:       %.2fx\n", best(ourWhole) / best(nsis));
  std::printf("ratio run / limit:        %.2fx (goal: at most 1.2x)\n", best(ourRun) / limit);
  std::printf("window and messages:      run / windowless extraction = %.3fx\n", best(ourRun) / best(direct));
  std::printf("scratch copy skipped:     scratch / direct = %.2fx\n", best(scratch) / best(direct));
  std::printf("peak memory, ours:        %.1f MiB working set, %.1f MiB private (payload)\n",
              ourPeak.workingSet / 1048576.0, ourPeak.privateBytes / 1048576.0);
  std::printf("peak memory, ours small:  %.1f MiB working set, %.1f MiB private (one small file)\n",
              smallPeak.workingSet / 1048576.0, smallPeak.privateBytes / 1048576.0);
  std::printf("peak memory, NSIS:        %.1f MiB working set, %.1f MiB private\n", nsisPeak.workingSet / 1048576.0,
              nsisPeak.privateBytes / 1048576.0);
  return 0;
}
