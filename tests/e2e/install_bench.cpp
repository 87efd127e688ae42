// install_bench WORK RUNS [--silent | --first-page [PACKAGE...]]: the installation run under
// Wine against NSIS and against the limit, all in one run. WORK holds what scripts/bench-packages.sh prepared:
//   bench-setup.exe  our package of the payload, as twpack built it
//   small-setup.exe  the same with a payload of one small file (for the peak memory)
//   hello-setup.exe, hello-nsis.exe, bench-nsis-pages.exe  for the first page
//   first_window_floor.exe  the least program with a window, the first page's floor
//   bench-nsis.exe   NSIS's installer of the same payload (zlib); bench-nsis-lzma.exe the same
//                    with /SOLID lzma
//   payload\         the payload's files
//   unpacked\        the package's archives (twpack unpack), for the in-process figures
// Reports, best of RUNS each:
//   - ours: Next on the Summary page to the Complete page, and the whole process (start to exit);
//   - NSIS with /S, the whole process;
//   - the limit: a plain copy of the payload's files plus a bare inflate of the data archive;
//   - the same extraction in this process without any window (straight from the volume, and
//     through the scratch file), for the cost of the window and the message processing;
//   - the peak memory of our setup for the payload and for the small one (run first, it also
//     warms the Wine server);
//   - the time from the start to the Welcome page, for the payload and for examples/hello
//     (hello-setup.exe), against NSIS's first window of the same (bench-nsis-pages.exe,
//     hello-nsis.exe), and the most bytes seen in our temporary folder during the run;
//   - how soon the Cancel button answers during the file phase, and how often the detail line
//     changed in the second before.
// With --first-page only the start to the first page is timed, ours against NSIS's, finely
// polled, with medians and spread (firstPageBench).
// With --silent no window is involved (no display is needed): ours runs as a whole process with
// /VERYSILENT /DIR=..., NSIS's two with /S /D=..., each installed tree is checked against the
// payload (files, sizes, SHA-256), and the medians of RUNS are compared with them and with the
// same limit; the in-process extraction runs on 0 to 8 decoding workers (and without decoding
// ahead), with the most bytes the workers held; the deployment log of our last run tells
// where the time went, phase by phase.
// Not a test: it reports figures and asserts nothing.
#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "bench_package.h"
#include "controls/new_gauge.h"
#include "forms/control_ids.h"
#include "gui_driver.h"
#include "install/deployment_log.h"
#include "package/archive_extract.h"
#include "package/archive_index.h"
#include "package/entry_decoder.h"
#include "test_package.h"
#include "util/file_io.h"
#include "util/sha256.h"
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

// Waits for the process's end, sampling its peak memory on the way; false on time-out. The
// wait returns as soon as the process ends, so the time taken is not rounded to the sampling.
bool waitExitSampling(SetupProcess& p, Peak& peak) {
  double start = now();
  while (now() - start < kTimeout / 1000.0) {
    samplePeak(p.pid(), peak);
    if (p.waitForExit(20)) return true;
  }
  return false;
}

struct OurRun;
OurRun& fail(OurRun& r, const char* what);

uint64_t fileSizeOf(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA a;
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &a)) return 0;
  return (static_cast<uint64_t>(a.nFileSizeHigh) << 32) | a.nFileSizeLow;
}

// The bytes of every file under a folder (0 when it is gone).
uint64_t folderBytes(const std::string& folder) {
  uint64_t bytes = 0;
  for (const FolderEntry& e : listFolder(folder)) {
    const std::string path = folder + e.name;
    if (e.isFolder) {
      bytes += folderBytes(path + "\\");
      continue;
    }
    bytes += fileSizeOf(path);
  }
  return bytes;
}

struct OurRun {
  double welcome = 0;  // process start to the Welcome page shown
  uint64_t tempPeak = 0;  // most bytes seen in the temporary folder (sampled every 50 ms)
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
  if (!wizard.waitPage("Welcome")) return fail(r, "no Welcome page");
  r.welcome = now() - start;
  r.tempPeak = folderBytes(tmp);
  if (!wizard.next("Destination")) return fail(r, "no Destination page");
  setText(wizard.control(IDC_DEST_EDTDEST), dest);
  if (!wizard.next("Summary")) return fail(r, "no Summary page");
  double next = now();
  click(wizard.control(IDC_WIZARD_BTNNEXT));
  if (!waitSampling(p.pid(), r.peak, [&] {
        r.tempPeak = std::max(r.tempPeak, folderBytes(tmp));
        return wizard.currentPage() == "Complete";
      }))
    return fail(r, "no Complete page");
  r.run = now() - next;
  click(wizard.control(IDC_WIZARD_BTNNEXT));
  if (!waitExitSampling(p, r.peak)) return fail(r, "Finish did not end it");
  r.whole = now() - start;
  r.ok = true;
  return r;
}

// One whole process, start to exit, with its exit code and its start and end on the clock of
// the deployment log.
struct ProcessRun {
  double seconds = -1;  // negative: it did not end in time
  DWORD exitCode = 0;
  int64_t startUtc = 0;
  int64_t endUtc = 0;
};

ProcessRun runProcess(const std::string& program, const std::vector<std::string>& args, const std::string& tmp,
                      Peak& peak) {
  ProcessRun r;
  r.startUtc = systemUtcMilliseconds();
  double start = now();
  SetupProcess p(program, args, tmp);
  if (!waitExitSampling(p, peak)) return r;
  r.seconds = now() - start;
  r.endUtc = systemUtcMilliseconds();
  r.exitCode = p.exitCode();
  return r;
}

// Our package: process start to its Welcome page shown; then it is ended.
double ourFirstPage(const std::string& package, const std::string& tmp) {
  removeFolderTree(tmp);
  createFolderChain(tmp);
  double start = now();
  SetupProcess p(package, {}, tmp);
  HWND w = waitFor([&] { return findWindowWithControl(p.pid(), IDC_WIZARD_BTNNEXT); }, kTimeout);
  double t = w && WizardDriver(w).waitPage("Welcome") ? now() - start : -1;
  p.kill();
  p.waitForExit(kTimeout);
  return t;
}

// NSIS's installer with its pages: process start to its first window shown; then it is ended.
double nsisFirstWindow(const std::string& installer) {
  double start = now();
  SetupProcess p(installer, {}, "");
  HWND w = waitFor(
      [&]() -> HWND {
        std::vector<HWND> shown = topLevelWindows(p.pid());
        return shown.empty() ? nullptr : shown.front();
      },
      kTimeout);
  double t = w ? now() - start : -1;
  p.kill();
  p.waitForExit(kTimeout);
  return t;
}

struct CancelRun {
  double answer = -1;       // Cancel clicked to the confirmation shown, ms
  double detailRate = 0;    // the detail line's changes a second among the small files
  double gaugeLarge = 0;    // the gauge's paints a second while the large file is written
  double gaugeSmall = 0;    // the same among the small files
  bool ok = false;
  const char* failedAt = "the run did not end";
  CancelRun& fail(const char* where) {
    failedAt = where;
    return *this;
  }
};

LRESULT gaugePaints(HWND gauge) {
  DWORD_PTR n = 0;
  SendMessageTimeoutA(gauge, kGaugeGetPaintCount, 0, 0, SMTO_ABORTIFHUNG, 5000, &n);
  return static_cast<LRESULT>(n);
}

// Our run, cancelled among the small files: how often the gauge and the detail line move while
// files are written, and how soon the Cancel button answers.
CancelRun cancelDuringRun(const std::string& package, const std::string& tmp, const std::string& dest) {
  constexpr double kWindow = 0.25;  // seconds of each look at most
  CancelRun c;
  removeFolderTree(tmp);
  removeFolderTree(dest);
  createFolderChain(tmp);
  SetupProcess p(package, {}, tmp);
  HWND w = waitFor([&] { return findWindowWithControl(p.pid(), IDC_WIZARD_BTNNEXT); }, kTimeout);
  if (!w) return c.fail("no wizard");
  WizardDriver wizard(w);
  if (!wizard.waitPage("Welcome") || !wizard.next("Destination")) return c.fail("no Destination page");
  setText(wizard.control(IDC_DEST_EDTDEST), dest);
  if (!wizard.next("Summary")) return c.fail("no Summary page");
  click(wizard.control(IDC_WIZARD_BTNNEXT));
  HWND progress = waitFor([&] { return findWindowWithControl(p.pid(), IDC_PROGRESS_BTNCNC); }, kTimeout);
  if (!progress) return c.fail("no progress window");
  HWND detail = findControl(progress, IDC_PROGRESS_LBLDET);
  HWND gauge = findControl(progress, IDC_PROGRESS_PRG);
  auto showing = [&](const char* part) { return windowText(detail).find(part) != std::string::npos; };
  auto waitShowing = [&](const char* one, const char* other) {
    for (const double t = now(); !showing(one) && !showing(other); Sleep(2))
      if (now() - t > kTimeout / 1000.0) return false;
    return true;
  };
  // The payload's first entry is its 64 MiB text file. Decoded ahead, it may be written in less
  // than a look, even before a look sees it: then its gauge rate is not counted. Each look ends
  // once its files are written.
  if (!waitShowing("text.txt", "\\dir")) return c.fail("neither the large nor the small files shown");
  LRESULT p0 = gaugePaints(gauge);
  double t0 = now();
  while (now() - t0 < kWindow && showing("text.txt")) Sleep(5);
  c.gaugeLarge = now() - t0 >= 0.05 ? (gaugePaints(gauge) - p0) / (now() - t0) : -1;
  if (!waitShowing("\\dir", "\\dir")) return c.fail("the small files never shown");
  p0 = gaugePaints(gauge);
  t0 = now();
  int changes = 0;
  // Half a look at most among the small files, so that the Cancel comes while they are written.
  for (std::string last = windowText(detail); now() - t0 < kWindow / 2;) {
    Sleep(5);
    std::string text = windowText(detail);
    if (text.find("\\dir") == std::string::npos) return c.fail("the small files ended within the look");
    if (text != last) ++changes;
    last = text;
  }
  c.detailRate = changes / (now() - t0);
  c.gaugeSmall = (gaugePaints(gauge) - p0) / (now() - t0);
  double clicked = now();
  click(findControl(progress, IDC_PROGRESS_BTNCNC));
  HWND confirm = waitFor([&] { return findWindowWithControl(p.pid(), IDC_CLOSE_BTNYES); }, 10000);
  if (!confirm) return c.fail("no confirmation after Cancel");
  c.answer = (now() - clicked) * 1000;
  click(findControl(confirm, IDC_CLOSE_BTNYES));
  // The run's own abort question after the confirmed cancel, if any, is answered by its default.
  for (double t = now(); !p.waitForExit(50) && now() - t < kTimeout / 1000.0;) {
    MessageBoxInfo box = waitForMessageBox(p.pid(), 0);
    if (box.window) answerMessageBox(box, box.buttons.empty() ? IDOK : box.buttons.front());
  }
  c.ok = !p.running();
  return c;
}

ProcessRun runNsis(const std::string& installer, const std::string& dest, Peak& peak) {
  removeFolderTree(dest);
  return runProcess(installer, {"/S", "/D=" + dest}, "", peak);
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
  bool skip(uint64_t n) override {
    f_.seek(f_.position() + n);
    return true;
  }

 private:
  File& f_;
};

// Every entry's chunks or blocks decoded into nothing: the decompression alone (a solid
// block once for all the entries in it, as the extractor keeps it).
double bareInflate(const std::string& unpacked, const std::vector<IndexEntry>& entries) {
  double start = now();
  EntryDecoders decoders;
  File volume = File::open(unpacked + entries.front().archive, OpenMode::Read);
  Discard out;
  for (const IndexEntry& e : entries) {
    volume.seek(static_cast<uint64_t>(e.offset));
    VolumeInput in(volume);
    decoders.forEntry(e).decode(in, static_cast<uint64_t>(e.storedSize), e, out, {},
                                volume.path());
  }
  return now() - start;
}

// The file phase's extraction without a window: every entry into its target.
// workers: blocks decoded ahead on so many (the file phase's plan), or -1 for no plan; peak
// gets the most bytes the workers held.
double extractAll(const std::string& unpacked, const std::vector<IndexEntry>& entries, const std::string& dest,
                  const std::string& tmp, bool direct, int workers = static_cast<int>(decodeWorkers()),
                  uint64_t* peak = nullptr) {
  removeFolderTree(dest);
  createFolderChain(dest);
  createFolderChain(tmp);
  ArchiveExtractor x;
  x.setDirectReads(direct);
  double start = now();
  x.holdIndex(unpacked + "Data.idx");
  if (workers >= 0) {
    std::vector<std::string> names;
    for (const IndexEntry& e : entries) names.push_back(e.name);
    x.planEntries(names, static_cast<unsigned>(workers));
  }
  for (const IndexEntry& e : entries) {
    std::string target = dest + replaceAll(e.name, "%componentdir%\\", "");
    std::string folder = target.substr(0, target.find_last_of('\\'));
    if (!folderExists(folder)) createFolderChain(folder);
    int32_t done = 0;
    x.ExtractArchiveEntry(unpacked + "Data.idx", unpacked, e.name, tmp + "_mtwtmp.~", target, false, done, {});
  }
  const double seconds = now() - start;
  if (peak) *peak = x.aheadPeakBytes();
  return seconds;
}

// One round of the limit: a plain copy of the payload, a bare inflate of its data, and the
// extractor's own run into a folder of its own, each appended to its list.
void measureLimit(const std::string& work, const std::string& unpacked, const std::vector<IndexEntry>& entries,
                  std::vector<double>& copy, std::vector<double>& inflate, std::vector<double>& direct) {
  removeFolderTree(work + "copy");
  double t = now();
  copyTree(work + "payload\\", work + "copy\\");
  copy.push_back(now() - t);
  inflate.push_back(bareInflate(unpacked, entries));
  direct.push_back(extractAll(unpacked, entries, work + "dest-bare\\", work + "tmp-bare\\", true));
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


double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// ---- The unattended runs ------------------------------------------------------------------

// A file as an installed tree must hold it: its size and its content's SHA-256.
struct FileFacts {
  uint64_t size = 0;
  std::string sha256;
};
using TreeFacts = std::map<std::string, FileFacts>;  // by path below the tree's root, lower case

FileFacts factsOf(const std::string& path) {
  FileFacts facts;
  File f = File::open(path, OpenMode::Read);
  Sha256 hash;
  std::vector<char> block(1 << 20);
  while (size_t n = f.read(block.data(), block.size())) {
    hash.update(block.data(), n);
    facts.size += n;
  }
  facts.sha256 = hash.hexDigest();
  return facts;
}

void collectTree(const std::string& root, const std::string& below, TreeFacts& out) {
  for (const FolderEntry& e : listFolder(root + below)) {
    if (e.isFolder)
      collectTree(root, below + e.name + "\\", out);
    else
      out[asciiLower(below + e.name)] = factsOf(root + below + e.name);
  }
}

// Empty when the tree at root holds every file of the payload with its size and content, and
// besides them only the files named in extras; else the first difference.
std::string compareTree(const TreeFacts& payload, const std::string& root, const std::set<std::string>& extras) {
  TreeFacts got;
  collectTree(root, "", got);
  for (const auto& [name, want] : payload) {
    auto it = got.find(name);
    if (it == got.end()) return "missing " + name;
    if (it->second.size != want.size)
      return name + " has " + std::to_string(it->second.size) + " bytes, not " + std::to_string(want.size);
    if (it->second.sha256 != want.sha256) return name + " differs in content";
  }
  for (const auto& [name, facts] : got) {
    if (!payload.count(name) && !extras.count(name)) return "extra file " + name;
  }
  return {};
}

// "YYYY-MM-DDTHH:MM:SS.mmmZ" back to milliseconds since 1970 (the inverse of formatUtcTime).
int64_t parseUtcTime(const std::string& t) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, sec = 0, ms = 0;
  if (std::sscanf(t.c_str(), "%d-%d-%dT%d:%d:%d.%dZ", &y, &mo, &d, &h, &mi, &sec, &ms) != 7) return 0;
  // Days from 1970-01-01 of a civil date, by 400-year eras that start on 1 March.
  y -= mo <= 2;
  int64_t era = (y >= 0 ? y : y - 399) / 400;
  int64_t yoe = y - era * 400;
  int64_t doy = (153 * (mo + (mo > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  int64_t days = era * 146097 + doe - 719468;
  return ((days * 24 + h) * 60 + mi) * 60000 + sec * 1000 + ms;
}

// Where one run's time went, from its deployment log: each line's share is the time since the
// line before it (the first line's, since the process's start). Runs of a few lines of one phase
// are shown line by line; a long run (the files) as its total with the three lines that took
// longest. After the last line come the clean-up and the process's end.
void printWhereTheTimeGoes(const std::string& logPath, const ProcessRun& run) {
  std::vector<DeploymentLogEntry> lines;
  try {
    lines = parseDeploymentLog(readWholeFile(logPath));
  } catch (const std::exception& e) {
    std::printf("  the deployment log %s cannot be read: %s\n", logPath.c_str(), e.what());
    return;
  }
  if (lines.empty()) return;
  auto at = [&](size_t i) { return parseUtcTime(lines[i].time) - run.startUtc; };
  auto share = [&](size_t i) { return i == 0 ? at(0) : at(i) - at(i - 1); };
  auto name = [](const DeploymentLogEntry& e) {
    std::string target = e.target.substr(e.target.find_last_of('\\') + 1);
    return e.phase + " " + e.action + (target.empty() ? "" : " " + target.substr(0, 30));
  };
  constexpr size_t kShownOneByOne = 12;
  for (size_t first = 0; first < lines.size();) {
    size_t last = first;
    while (last + 1 < lines.size() && lines[last + 1].phase == lines[first].phase) ++last;
    if (last - first + 1 <= kShownOneByOne) {
      for (size_t k = first; k <= last; ++k)
        std::printf("  %-52s %6lld ms\n", name(lines[k]).c_str(), static_cast<long long>(share(k)));
    } else {
      std::vector<std::pair<int64_t, size_t>> shares;
      int64_t total = 0;
      for (size_t k = first; k <= last; ++k) {
        shares.push_back({share(k), k});
        total += share(k);
      }
      std::printf("  %-52s %6lld ms, %.2f ms a line\n",
                  (lines[first].phase + ", " + std::to_string(shares.size()) + " lines").c_str(),
                  static_cast<long long>(total), static_cast<double>(total) / static_cast<double>(shares.size()));
      std::sort(shares.begin(), shares.end(), [](auto& x, auto& y) { return x.first > y.first; });
      for (size_t g = 0; g < 3; ++g)
        std::printf("    %-50s %6lld ms\n", name(lines[shares[g].second]).c_str(),
                    static_cast<long long>(shares[g].first));
    }
    first = last + 1;
  }
  std::printf("  %-52s %6lld ms\n", "after the last line: clean-up, the process's end",
              static_cast<long long>(run.endUtc - run.startUtc - at(lines.size() - 1)));
}

std::string mib(uint64_t bytes) {
  char b[32];
  std::snprintf(b, sizeof b, "%.1f", bytes / 1048576.0);
  return b;
}

int silentBench(const std::string& work, int runs) {
  std::string unpacked = work + "unpacked\\";
  std::vector<IndexEntry> entries = readIndex(unpacked + "Data.idx");
  std::string tmp = work + "tmp\\";
  std::string ourDest = work + "dest-ours\\";
  std::string nsisDest = work + "dest-nsis\\";
  TreeFacts payload;
  // The wine DLLs (BENCH_PAYLOAD=wine-dlls) lie in payload\dlls and install into the folder itself.
  const std::string dlls = work + "payload\\dlls\\";
  collectTree(folderExists(dlls) ? dlls : work + "payload\\", "", payload);
  uint64_t payloadBytes = 0;
  for (const auto& [name, facts] : payload) payloadBytes += facts.size;
  // What our package leaves in the destination besides the payload: its uninstall log and the
  // record beside it, and the language table the uninstaller shows.
  const std::set<std::string> ourExtras = {"uninstall.uni", "uninstall.uni.rec", "uninstall.lng"};

  auto ours = [&](const std::string& package, const std::string& dest, const std::string& log, Peak& peak) {
    removeFolderTree(tmp);
    removeFolderTree(dest);
    createFolderChain(tmp);
    deleteFile(log);
    ProcessRun r = runProcess(package, {"/VERYSILENT", "/DIR=" + dest, "/LOG=" + log}, tmp, peak);
    if (r.seconds < 0 || r.exitCode != 0)
      std::printf("install_bench: %s /VERYSILENT %s (exit code %lu); its log: %s\n", package.c_str(),
                  r.seconds < 0 ? "did not end" : "failed", static_cast<unsigned long>(r.exitCode), log.c_str());
    return r;
  };

  // The small package first: it warms the Wine server and gives the cost of a run of almost
  // nothing.
  Peak smallPeak, ourPeak, nsisPeak, lzmaPeak, unused;
  std::vector<double> ourTimes, nsisTimes, lzmaTimes, copy, inflate, direct, smallTimes, quitTimes, emptyNsisTimes;
  // The in-process extraction on so many decoding workers (-1: no plan, each block decoded
  // where its first entry is written), for the choice of their number.
  const std::vector<int> workerCounts = {-1, 0, 1, 2, 3, 4, 6, 8};
  std::map<int, std::vector<double>> byWorkers;
  std::map<int, uint64_t> aheadPeak;
  ProcessRun warm = ours(work + "small-setup.exe", work + "dest-small\\", work + "small.log", smallPeak);
  if (warm.seconds < 0 || warm.exitCode != 0) return 1;
  ProcessRun last;
  for (int i = 0; i < runs; ++i) {
    std::fprintf(stderr, "install_bench: run %d of %d\n", i + 1, runs);
    ProcessRun r = ours(work + "bench-setup.exe", ourDest, work + "silent.log", ourPeak);
    if (r.seconds < 0 || r.exitCode != 0) return 1;
    std::string wrong = compareTree(payload, ourDest, ourExtras);
    if (!wrong.empty()) {
      std::printf("install_bench: our installed tree is not the payload: %s\n", wrong.c_str());
      return 1;
    }
    ourTimes.push_back(r.seconds);
    last = r;

    ProcessRun n = runNsis(work + "bench-nsis.exe", nsisDest, nsisPeak);
    if (n.seconds < 0 || n.exitCode != 0) {
      std::printf("install_bench: the NSIS installer %s (exit code %lu)\n", n.seconds < 0 ? "did not end" : "failed",
                  static_cast<unsigned long>(n.exitCode));
      return 1;
    }
    wrong = compareTree(payload, nsisDest, {});
    if (!wrong.empty()) {
      std::printf("install_bench: NSIS's installed tree is not the payload: %s\n", wrong.c_str());
      return 1;
    }
    nsisTimes.push_back(n.seconds);

    ProcessRun l = runNsis(work + "bench-nsis-lzma.exe", nsisDest, lzmaPeak);
    if (l.seconds < 0 || l.exitCode != 0) {
      std::printf("install_bench: the NSIS /SOLID lzma installer %s (exit code %lu)\n",
                  l.seconds < 0 ? "did not end" : "failed", static_cast<unsigned long>(l.exitCode));
      return 1;
    }
    wrong = compareTree(payload, nsisDest, {});
    if (!wrong.empty()) {
      std::printf("install_bench: NSIS /SOLID lzma's installed tree is not the payload: %s\n", wrong.c_str());
      return 1;
    }
    lzmaTimes.push_back(l.seconds);

    measureLimit(work, unpacked, entries, copy, inflate, direct);
    for (int w : workerCounts) {
      uint64_t peak = 0;
      byWorkers[w].push_back(extractAll(unpacked, entries, work + "dest-bare\\", work + "tmp-bare\\", true, w, &peak));
      aheadPeak[w] = std::max(aheadPeak[w], peak);
    }

    // The fixed costs: a process that ends at once, a package of one small file, an NSIS
    // installer without files.
    quitTimes.push_back(runProcess(work + "bench-setup.exe", {"/quit"}, tmp, unused).seconds);
    smallTimes.push_back(ours(work + "small-setup.exe", work + "dest-small\\", work + "small.log", unused).seconds);
    emptyNsisTimes.push_back(runNsis(work + "empty-nsis.exe", work + "dest-empty\\", unused).seconds);
  }
  removeFolderTree(work + "copy");
  removeFolderTree(work + "dest-bare");

  double o = median(ourTimes), n = median(nsisTimes), nl = median(lzmaTimes), limit = median(copy) + median(inflate);
  std::printf("unattended installs under Wine, no window: %llu bytes in %zu files; medians of %d runs\n",
              static_cast<unsigned long long>(payloadBytes), payload.size(), runs);
  std::printf("%-34s %8s %9s %9s %9s %14s  %s\n", "", "time", "/ NSIS", "/ lzma", "/ limit", "peak WS/priv", "runs");
  auto row = [&](const char* name, double t, const std::vector<double>& all, const std::string& memory) {
    std::printf("%-34s %6.2f s %8.2fx %8.2fx %8.2fx %14s  [%s]\n", name, t, t / n, t / nl, t / limit, memory.c_str(),
                list(all).c_str());
  };
  row("ours /VERYSILENT /DIR=, process", o, ourTimes, mib(ourPeak.workingSet) + "/" + mib(ourPeak.privateBytes) + " MiB");
  row("NSIS zlib /S /D=, process", n, nsisTimes, mib(nsisPeak.workingSet) + "/" + mib(nsisPeak.privateBytes) + " MiB");
  row("NSIS /SOLID lzma /S /D=, process", nl, lzmaTimes,
      mib(lzmaPeak.workingSet) + "/" + mib(lzmaPeak.privateBytes) + " MiB");
  row("limit: plain copy + bare inflate", limit, {}, "");
  row("  plain copy of the files", median(copy), copy, "");
  row("  bare inflate of the data", median(inflate), inflate, "");
  row("extraction in-process, no window", median(direct), direct, "");
  row("ours, setup.exe /quit", median(quitTimes), quitTimes, "");
  row("ours, package of one small file", median(smallTimes), smallTimes,
      mib(smallPeak.workingSet) + "/" + mib(smallPeak.privateBytes) + " MiB");
  row("NSIS, installer without files", median(emptyNsisTimes), emptyNsisTimes, "");
  for (int w : workerCounts) {
    char name[64];
    std::snprintf(name, sizeof name, w < 0 ? "  in-process, blocks not ahead" : "  in-process, %d decoding workers", w);
    row(name, median(byWorkers[w]), byWorkers[w], w < 0 ? std::string() : mib(aheadPeak[w]) + " MiB ahead");
  }
  std::printf("decoding workers in setup.exe here: %u (min(processors, %u)); memory for solid entries at most "
              "%s MiB (blocks ahead %u x %s MiB, or one largest block and its stream, plus the reader's own block "
              "and stream)\n",
              decodeWorkers(), kMaxDecodeWorkers, mib(decodeMemoryBound(decodeWorkers())).c_str(), decodeWorkers(),
              mib(kDecodeBudgetPerWorker).c_str());
  std::printf("goal ours / NSIS /SOLID lzma at most 0.9x: %.2fx, %s\n", o / nl, o / nl <= 0.9 ? "met" : "missed");
  std::printf("goal ours / NSIS zlib at most 1.0x:        %.2fx, %s\n", o / n, o / n <= 1.0 ? "met" : "missed");
  std::printf("goal ours / limit at most 1.2x:    %.2fx, %s\n", o / limit, o / limit <= 1.2 ? "met" : "missed");
  std::printf("installed trees: every run's, ours and NSIS's, holds the payload's %zu files with their sizes and "
              "SHA-256 (ours besides: uninstall.uni, uninstall.uni.rec, uninstall.lng)\n",
              payload.size());
  std::printf("where our last run's %.2f s went (its deployment log, %s):\n", last.seconds, (work + "silent.log").c_str());
  printWhereTheTimeGoes(work + "silent.log", last);
  return 0;
}

}  // namespace

namespace {

int wizardBench(const std::string& work, int runs) {
  std::string unpacked = work + "unpacked\\";
  std::vector<IndexEntry> entries = readIndex(unpacked + "Data.idx");
  uint64_t payloadBytes = 0;
  bool solid = false;
  for (const IndexEntry& e : entries) {
    payloadBytes += static_cast<uint64_t>(e.size);
    solid = solid || e.codec == Codec::Lzma2;
  }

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
  std::vector<double> welcome, welcomeHello, nsisFirst, nsisFirstHello, cancelAnswer;
  std::vector<double> detailRate, gaugeLarge, gaugeSmall;
  uint64_t tempPeak = 0;
  for (int i = 0; i < runs; ++i) {
    std::fprintf(stderr, "install_bench: run %d of %d\n", i + 1, runs);
    OurRun r = runOurs(work + "bench-setup.exe", work + "tmp\\", work + "dest-ours");
    if (!r.ok) {
      std::printf("install_bench: our setup did not reach the Complete page and end\n");
      return 1;
    }
    welcome.push_back(r.welcome);
    tempPeak = std::max(tempPeak, r.tempPeak);
    ourRun.push_back(r.run);
    ourWhole.push_back(r.whole);
    ourPeak.workingSet = std::max(ourPeak.workingSet, r.peak.workingSet);
    ourPeak.privateBytes = std::max(ourPeak.privateBytes, r.peak.privateBytes);
    double n = runNsis(work + "bench-nsis.exe", work + "dest-nsis", nsisPeak).seconds;
    if (n < 0) {
      std::printf("install_bench: the NSIS installer did not end\n");
      return 1;
    }
    nsis.push_back(n);
    measureLimit(work, unpacked, entries, copy, inflate, direct);
    // A solid block never spans a volume, so no install reads one through the scratch copy (and
    // forced through it, each entry would copy its whole block).
    if (!solid) scratch.push_back(extractAll(unpacked, entries, work + "dest-bare\\", work + "tmp-bare\\", false));
  }
  // The first pages and the cancelled runs last, so that no timed run starts from what a
  // cancelled run left behind.
  for (int i = 0; i < runs; ++i) {
    welcomeHello.push_back(ourFirstPage(work + "hello-setup.exe", work + "tmp\\"));
    nsisFirstHello.push_back(nsisFirstWindow(work + "hello-nsis.exe"));
    nsisFirst.push_back(nsisFirstWindow(work + "bench-nsis-pages.exe"));
    CancelRun c = cancelDuringRun(work + "bench-setup.exe", work + "tmp\\", work + "dest-cancel");
    if (c.ok) {
      cancelAnswer.push_back(c.answer);
      detailRate.push_back(c.detailRate);
      if (c.gaugeLarge >= 0) gaugeLarge.push_back(c.gaugeLarge);
      gaugeSmall.push_back(c.gaugeSmall);
    } else {
      std::fprintf(stderr, "install_bench: the cancelled run %d could not be measured: %s\n", i + 1, c.failedAt);
    }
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
  if (!scratch.empty()) std::printf("no window, scratch copy:  %.2f s [%s]\n", best(scratch), list(scratch).c_str());
  std::printf("ratio run / NSIS:         %.2fx (goal: at most 0.9x)\n", best(ourRun) / best(nsis));
  std::printf("ratio whole / NSIS:       %.2fx\n", best(ourWhole) / best(nsis));
  auto spread = [](const std::vector<double>& v) {
    char b[64];
    std::snprintf(b, sizeof b, "median %.2f s [%.2f, %.2f]", median(v), best(v), *std::max_element(v.begin(), v.end()));
    return std::string(b);
  };
  std::printf("medians:                  whole process %s, NSIS /S %s: %.2fx (goal: at most 1x); Next to Complete %s\n",
              spread(ourWhole).c_str(), spread(nsis).c_str(), median(ourWhole) / median(nsis), spread(ourRun).c_str());
  std::printf("ratio run / limit:        %.2fx (goal: at most 1.2x)\n", best(ourRun) / limit);
  std::printf("window and messages:      run / windowless extraction = %.3fx\n", best(ourRun) / best(direct));
  if (!scratch.empty()) std::printf("scratch copy skipped:     scratch / direct = %.2fx\n", best(scratch) / best(direct));
  auto worst = [](const std::vector<double>& v) { return v.empty() ? -1.0 : *std::max_element(v.begin(), v.end()); };
  auto bestOr = [](const std::vector<double>& v) { return v.empty() ? -1.0 : best(v); };
  std::printf("start to Welcome, payload: %.3f s [%s]; NSIS's first window %.3f s [%s]: %.2fx (goal: at most 1x)\n",
              bestOr(welcome), list(welcome).c_str(), bestOr(nsisFirst), list(nsisFirst).c_str(),
              bestOr(welcome) / bestOr(nsisFirst));
  std::printf("start to Welcome, hello:   %.3f s [%s]; NSIS's first window %.3f s [%s]: %.2fx (goal: at most 1x)\n",
              bestOr(welcomeHello), list(welcomeHello).c_str(), bestOr(nsisFirstHello), list(nsisFirstHello).c_str(),
              bestOr(welcomeHello) / bestOr(nsisFirstHello));
  std::printf("Welcome, payload / hello:  %.2fx (goal: independent of the payload)\n", bestOr(welcome) / bestOr(welcomeHello));
  uint64_t controlFiles = 0;
  for (const char* name : {"Setup.idx", "Setup.iyz", "Data.idx"}) controlFiles += fileSizeOf(unpacked + name);
  std::printf("peak temporary folder:     %.3f MiB, the control files %.3f MiB: %.3f MiB beside them (sampled every "
              "50 ms; goal: at most 1 MiB)\n",
              tempPeak / 1048576.0, controlFiles / 1048576.0,
              (tempPeak > controlFiles ? tempPeak - controlFiles : 0) / 1048576.0);
  std::printf("Cancel to its question:    worst %.0f ms [%s] (goal: at most 100 ms)\n", worst(cancelAnswer),
              list(cancelAnswer).c_str());
  auto least = [](const std::vector<double>& v) { return v.empty() ? -1.0 : *std::min_element(v.begin(), v.end()); };
  std::printf("detail line, small files:  at least %.0f changes a second [%s] (goal: at least 10)\n", least(detailRate),
              list(detailRate).c_str());
  if (gaugeLarge.empty())
    std::printf("gauge, large file:         not measured: the file was written before a look could see it\n");
  else
    std::printf("gauge, large file:         at least %.0f paints a second [%s] (goal: at least 10)\n", least(gaugeLarge),
                list(gaugeLarge).c_str());
  std::printf("gauge, small files:        at least %.0f paints a second [%s] (goal: at least 10)\n", least(gaugeSmall),
              list(gaugeSmall).c_str());
  std::printf("peak memory, ours:        %.1f MiB working set, %.1f MiB private (payload)\n",
              ourPeak.workingSet / 1048576.0, ourPeak.privateBytes / 1048576.0);
  std::printf("peak memory, ours small:  %.1f MiB working set, %.1f MiB private (one small file)\n",
              smallPeak.workingSet / 1048576.0, smallPeak.privateBytes / 1048576.0);
  std::printf("peak memory, NSIS:        %.1f MiB working set, %.1f MiB private\n", nsisPeak.workingSet / 1048576.0,
              nsisPeak.privateBytes / 1048576.0);
  return 0;
}

}  // namespace

namespace {

// Process start to the first window, polled finely: the whole span is a few tenths of a second.
double firstWindow(const std::string& program, const std::string& tmp, bool ours) {
  if (ours) {
    removeFolderTree(tmp);
    createFolderChain(tmp);
  }
  double start = now();
  SetupProcess p(program, {}, ours ? tmp : "");
  HWND w = nullptr;
  while (!w && now() - start < kTimeout / 1000.0) {
    if (ours) {
      w = findWindowWithControl(p.pid(), IDC_WIZARD_BTNNEXT);
    } else {
      std::vector<HWND> shown = topLevelWindows(p.pid());
      if (!shown.empty()) w = shown.front();
    }
    if (!w) Sleep(5);
  }
  // Ours counts once the Welcome page is up and its showing is complete.
  double t = w && (!ours || WizardDriver(w).waitPage("Welcome")) ? now() - start : -1;
  p.kill();
  p.waitForExit(kTimeout);
  return t;
}

// --first-page [PACKAGE...]: only the start to the first page, ours (hello-setup.exe,
// bench-setup.exe and any further package of WORK named, e.g. one built with another stub)
// against NSIS's first window, alternating, RUNS times; medians and spread. The least program
// with a window (first_window_floor.exe) is timed as NSIS's is: what no setup can go below.
int firstPageBench(const std::string& work, int runs, const std::vector<std::string>& extra) {
  struct Row {
    std::string name;
    bool ours;
    bool payload;  // the payload's package, else examples/hello
    std::vector<double> times;
  };
  std::vector<Row> rows = {{"hello-nsis.exe", false, false, {}}, {"bench-nsis-pages.exe", false, true, {}},
                           {"first_window_floor.exe", false, false, {}}, {"hello-setup.exe", true, false, {}},
                           {"bench-setup.exe", true, true, {}}};
  for (const std::string& e : extra) rows.push_back({e, true, e.compare(0, 5, "hello") != 0, {}});
  // One of each first, not counted: it warms the Wine server and the file cache.
  for (Row& r : rows) firstWindow(work + r.name, work + "tmp\\", r.ours);
  for (int i = 0; i < runs; ++i) {
    for (Row& r : rows) {
      double t = firstWindow(work + r.name, work + "tmp\\", r.ours);
      if (t >= 0) r.times.push_back(t);
    }
  }
  double nsis[2] = {rows[0].times.empty() ? -1 : median(rows[0].times), rows[1].times.empty() ? -1 : median(rows[1].times)};
  std::printf("start to the first page under Wine, %d runs each, alternating; median [least, most]:\n", runs);
  for (const Row& r : rows) {
    if (r.times.empty()) {
      std::printf("  %-24s no window\n", r.name.c_str());
      continue;
    }
    double m = median(r.times);
    std::printf("  %-24s %.3f s [%.3f, %.3f]", r.name.c_str(), m, best(r.times),
                *std::max_element(r.times.begin(), r.times.end()));
    if (r.ours) std::printf("  %.2fx NSIS's first window (goal: at most 1x)", m / nsis[r.payload ? 1 : 0]);
    if (&r == &rows[2]) std::printf("  the floor: %.2fx NSIS's first window of hello", m / nsis[0]);
    std::printf("\n");
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  bool silent = argc == 4 && std::strcmp(argv[3], "--silent") == 0;
  bool firstPage = argc >= 4 && std::strcmp(argv[3], "--first-page") == 0;
  if (argc != 3 && !silent && !firstPage) {
    std::printf("usage: install_bench WORK RUNS [--silent | --first-page [PACKAGE...]]\n");
    return 1;
  }
  std::string work = windowsPath(argv[1]);
  if (work.back() != '\\') work += '\\';
  int runs = std::max(1, std::atoi(argv[2]));
  if (firstPage) return firstPageBench(work, runs, std::vector<std::string>(argv + 4, argv + argc));
  return silent ? silentBench(work, runs) : wizardBench(work, runs);
}
