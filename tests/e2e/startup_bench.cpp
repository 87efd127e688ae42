// startup_bench WORK-FOLDER [MIB]: whole-process timings of the start-up under Wine, each
// against its limit measured in the same run.
//  - unpacking a package with MIB (default 200) appended against a plain copy of the same bytes;
//  - the time from the start to the wizard being shown, for that package and for a small one.
// Whole processes see the unpacking only from outside, once; unpack_bench times it inside one
// process against a copy into the same temporary folder.
// Not a test: it reports figures and asserts nothing.
#include <windows.h>

#include <cstdio>
#include <string>

#include "forms/control_ids.h"
#include "gui_driver.h"
#include "package/archive_writer.h"
#include "package/package_writer.h"
#include "bench_package.h"
#include "test_package.h"
#include "util/file_io.h"

using namespace tw;
using namespace tw::test;

namespace {

struct Run {
  double unpack = 0;  // extraction window shown to hidden
  double wizard = 0;  // process start to the wizard shown
};

HWND tmpWindow(DWORD pid) {
  for (HWND w : topLevelWindows(pid)) {
    if (findControl(w, IDC_TMP_PRGBAR)) return w;
  }
  return nullptr;
}

Run runOnce(const std::string& package, const std::string& tmp) {
  removeFolderTree(tmp);
  createFolderChain(tmp);
  Run r;
  double start = now();
  SetupProcess p(package, {}, tmp);
  double shown = 0, hidden = 0;
  for (;;) {
    HWND t = tmpWindow(p.pid());
    if (t && shown == 0) shown = now();
    if (!t && shown != 0 && hidden == 0) hidden = now();
    if (findWindowWithControl(p.pid(), IDC_WIZARD_BTNNEXT)) break;
    if (now() - start > 120) break;
    Sleep(1);
  }
  r.wizard = now() - start;
  if (hidden == 0) hidden = now();
  r.unpack = shown ? hidden - shown : 0;
  p.kill();
  return r;
}

// Start and end at once ("/quit"): what the size of the file costs the system's loader.
double quitTime(const std::string& package) {
  double start = now();
  SetupProcess p(package, {"/quit"}, "");
  p.waitForExit(60000);
  return now() - start;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: startup_bench WORK-FOLDER [MIB]\n");
    return 2;
  }
  std::string work = argv[1][0] == '/' ? hostPath(argv[1]) : argv[1];
  if (work.back() != '\\') work += '\\';
  size_t mib = argc > 2 ? std::stoul(argv[2]) : 200;
  std::string big = buildBenchPackage(work + "big\\", mib);
  std::string small = buildBenchPackage(work + "small\\", 0);
  File f = File::open(big, OpenMode::Read);
  uint64_t size = f.size();
  f.close();

  // The limit: the same bytes copied by the system, then through one 1 MiB buffer.
  double t0 = now();
  CopyFileA(big.c_str(), (work + "copy.bin").c_str(), FALSE);
  double copySystem = now() - t0;
  deleteFile(work + "copy.bin");
  t0 = now();
  {
    File in = File::open(big, OpenMode::Read);
    File out = File::open(work + "copy.bin", OpenMode::Create);
    std::string buf(1 << 20, '\0');
    size_t n;
    while ((n = in.read(buf.data(), buf.size())) > 0) out.write(buf.data(), n);
    out.close();
  }
  double copyBlocks = now() - t0;
  deleteFile(work + "copy.bin");

  double quitBig = quitTime(big), quitSmall = quitTime(small);
  Run bigRun = runOnce(big, work + "tmp\\");
  Run smallRun = runOnce(small, work + "tmp\\");
  std::printf("package: %llu bytes (%zu MiB appended)\n", static_cast<unsigned long long>(size), mib);
  std::printf("plain copy by the system:          %.3f s\n", copySystem);
  std::printf("plain copy in 1 MiB blocks:        %.3f s\n", copyBlocks);
  std::printf("unpacking (extraction window up):  %.3f s  ratio %.2f to the system copy, %.2f to the block copy\n",
              bigRun.unpack, bigRun.unpack / copySystem, bigRun.unpack / copyBlocks);
  std::printf("start to wizard, that package:     %.3f s\n", bigRun.wizard);
  std::printf("start to wizard, a small package:  %.3f s\n", smallRun.wizard);
  std::printf("difference (the unpacking and what else grows with the package): %.3f s, ratio %.2f to the block copy\n",
              bigRun.wizard - smallRun.wizard, (bigRun.wizard - smallRun.wizard) / copyBlocks);
  std::printf("start and \"/quit\": %.3f s for that package, %.3f s for the small one\n", quitBig, quitSmall);
  removeFolderTree(work + "big\\");
  removeFolderTree(work + "small\\");
  removeFolderTree(work + "tmp\\");
  return 0;
}
