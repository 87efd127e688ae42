// unpack_bench WORK-FOLDER [MIB] [ROUNDS]: the runtime's unpacking of a package with MIB (default
// 200) appended, timed inside one process against a plain copy of the same bytes in 1 MiB blocks
// into the same temporary folder. Both sides read a source already in the page cache and write a
// fresh file; process start-up and window creation are outside every timing. Variants of the copy
// loop show what each part of the repaint costs. Rounds alternate; the medians are reported.
// Not a test: it reports figures and asserts nothing.
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/startup.h"
#include "controls/application.h"
#include "forms/control_ids.h"
#include "forms/forms.h"
#include "forms/setup_folders.h"
#include "package/archive_writer.h"
#include "package/package_writer.h"
#include "package/trailer.h"
#include "bench_package.h"
#include "test_package.h"
#include "util/file_io.h"

using namespace tw;
using namespace tw::test;

namespace {

// Reads the whole file once so every timing starts from a warm page cache.
void warm(const std::string& path) {
  File f = File::open(path, OpenMode::Read);
  std::vector<char> buf(kUnpackBlockSize);
  while (f.read(buf.data(), buf.size()) > 0) {
  }
}

struct Options {
  std::function<void(int maximum, int position)> perBlock;
  bool preallocate = false;
  DWORD readFlags = 0;
};

// The appended files copied in 1 MiB blocks into a fresh folder of the temporary folder, with
// `perBlock` after every block: the unpacking loop with its parts exchangeable.
void copyRecords(const std::string& package, const std::vector<TrailerRecord>& records, const std::string& folder,
                 const Options& o) {
  HANDLE in = CreateFileA(package.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL | o.readFlags, nullptr);
  std::vector<char> buf(kUnpackBlockSize);
  for (const TrailerRecord& r : records) {
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(r.offset);
    SetFilePointerEx(in, at, nullptr, FILE_BEGIN);
    HANDLE out = CreateFileA((folder + r.name).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (o.preallocate) {
      LARGE_INTEGER size;
      size.QuadPart = static_cast<LONGLONG>(r.size);
      SetFilePointerEx(out, size, nullptr, FILE_BEGIN);
      SetEndOfFile(out);
      at.QuadPart = 0;
      SetFilePointerEx(out, at, nullptr, FILE_BEGIN);
    }
    int maximum = static_cast<int>(r.size / kUnpackBlockSize);
    uint64_t copied = 0;
    while (copied < r.size) {
      DWORD n = static_cast<DWORD>(std::min<uint64_t>(kUnpackBlockSize, r.size - copied)), got = 0, put = 0;
      ReadFile(in, buf.data(), n, &got, nullptr);
      WriteFile(out, buf.data(), got, &put, nullptr);
      copied += n;
      if (o.perBlock) o.perBlock(maximum, static_cast<int>(copied / kUnpackBlockSize));
    }
    CloseHandle(out);
  }
  CloseHandle(in);
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: unpack_bench WORK-FOLDER [MIB] [ROUNDS]\n");
    return 2;
  }
  std::string work = argv[1][0] == '/' ? hostPath(argv[1]) : argv[1];
  if (work.back() != '\\') work += '\\';
  size_t mib = argc > 2 ? std::stoul(argv[2]) : 200;
  int rounds = argc > 3 ? std::stoi(argv[3]) : 5;
  std::string package = buildBenchPackage(work + "big\\", mib);
  std::vector<TrailerRecord> records;
  {
    File f = File::open(package, OpenMode::Read);
    records = readTrailer(f).records;
  }

  HINSTANCE instance = GetModuleHandleA(nullptr);
  Application& app = Application::instance();
  app.initialize(instance, "Setup");
  registerControlClasses(instance);
  auto forms = std::make_unique<Forms>();
  forms->main.create();
  forms->tmp.create(app.handle());
  TfTmp& tmp = forms->tmp;
  HWND window = tmp.handle();
  HWND bar = tmp.item(IDC_TMP_PRGBAR);

  // Every variant writes into a new folder of the temporary folder, as the runtime does.
  auto withFolder = [&](const Options& o) {
    return [&, o] {
      std::string folder = createExtractionFolder();
      tmp.show();
      tmp.update();
      double t = now();
      copyRecords(package, records, folder, o);
      double d = now() - t;
      tmp.hide();
      removeFolderTree(folder);
      return d;
    };
  };
  std::vector<std::pair<const char*, std::function<double()>>> variants;
  variants.emplace_back("plain copy in 1 MiB blocks (the limit)", withFolder({}));
  // The whole step, hiding the window included: under Wine without a window manager the hide
  // alone waits ~2 s for a withdrawal nobody confirms, so it is timed apart as well.
  variants.emplace_back("unpackPackage, whole", [&] {
    double t = now();
    unpackPackage(*forms, package);
    double d = now() - t;
    removeFolderTree(forms->main.ExtractionFolder);
    return d;
  });
  variants.emplace_back("(part) show + update + hide of TfTmp", [&] {
    double t = now();
    tmp.show();
    tmp.update();
    tmp.hide();
    return now() - t;
  });
  // The copy loop of the runtime as it stands: File's reads and writes, TfTmp::setBar.
  variants.emplace_back("runtime loop (File + TfTmp::setBar)", [&] {
    std::string folder = createExtractionFolder();
    tmp.show();
    tmp.update();
    double t = now();
    File in = File::open(package, OpenMode::Read);
    std::vector<char> buf(kUnpackBlockSize);
    for (const TrailerRecord& r : records) {
      in.seek(r.offset);
      int maximum = static_cast<int>(r.size / kUnpackBlockSize);
      tmp.setBar(maximum, 0);
      File out = File::open(folder + r.name, OpenMode::Create);
      uint64_t copied = 0;
      while (copied < r.size) {
        size_t n = static_cast<size_t>(std::min<uint64_t>(kUnpackBlockSize, r.size - copied));
        in.readExact(buf.data(), n);
        out.write(buf.data(), n);
        copied += n;
        tmp.setBar(maximum, static_cast<int>(copied / kUnpackBlockSize));
      }
      out.close();
    }
    double d = now() - t;
    tmp.hide();
    removeFolderTree(folder);
    return d;
  });
  // What drawing the bar after every block costs, in parts.
  variants.emplace_back("copy + bar values every block", withFolder({[&](int m, int p) {
    SendMessageA(bar, PBM_SETRANGE32, 0, m);
    SendMessageA(bar, PBM_SETPOS, static_cast<WPARAM>(p), 0);
  }}));
  variants.emplace_back("copy + bar values + RedrawWindow every block", withFolder({[&](int m, int p) {
    SendMessageA(bar, PBM_SETRANGE32, 0, m);
    SendMessageA(bar, PBM_SETPOS, static_cast<WPARAM>(p), 0);
    RedrawWindow(window, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
  }}));
  DWORD lastLook = 0;
  variants.emplace_back("  ... + PeekMessage every 40 ms (drawn every block)", withFolder({[&](int m, int p) {
    SendMessageA(bar, PBM_SETRANGE32, 0, m);
    SendMessageA(bar, PBM_SETPOS, static_cast<WPARAM>(p), 0);
    RedrawWindow(window, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    DWORD t = GetTickCount();
    if (t - lastLook >= 40) {
      MSG msg;
      PeekMessageA(&msg, nullptr, WM_NULL, WM_NULL, PM_NOREMOVE | PM_NOYIELD);
      lastLook = t;
    }
  }}));
  variants.emplace_back("copy + PeekMessage every block", withFolder({[&](int, int) {
    MSG msg;
    PeekMessageA(&msg, nullptr, WM_NULL, WM_NULL, PM_NOREMOVE | PM_NOYIELD);
  }}));
  variants.emplace_back("plain copy, target preallocated", withFolder({nullptr, true}));
  variants.emplace_back("plain copy, FILE_FLAG_SEQUENTIAL_SCAN", withFolder({nullptr, false, FILE_FLAG_SEQUENTIAL_SCAN}));
  variants.emplace_back("(part) readTrailer", [&] {
    double t = now();
    File f = File::open(package, OpenMode::Read);
    readTrailer(f);
    return now() - t;
  });
  variants.emplace_back("(part) createExtractionFolder", [&] {
    double t = now();
    std::string folder = createExtractionFolder();
    double d = now() - t;
    removeFolderTree(folder);
    return d;
  });
  std::vector<std::vector<double>> times(variants.size());
  warm(package);
  for (int r = 0; r < rounds; ++r) {
    for (size_t i = 0; i < variants.size(); ++i) times[i].push_back(variants[i].second());
  }
  double limit = median(times[0]);
  std::printf("package: %zu MiB appended, %d rounds, medians (min..max)\n", mib, rounds);
  for (size_t i = 0; i < variants.size(); ++i) {
    std::printf("%-52s %.3f s  ratio %.2f  (%.3f..%.3f)\n", variants[i].first, median(times[i]), median(times[i]) / limit,
                *std::min_element(times[i].begin(), times[i].end()), *std::max_element(times[i].begin(), times[i].end()));
  }
  double hide = median(times[2]);
  std::printf("unpackPackage less the hide (%.3f s): %.3f s  ratio %.2f\n", hide, median(times[1]) - hide,
              (median(times[1]) - hide) / limit);
  removeFolderTree(work + "big\\");
  return 0;
}
