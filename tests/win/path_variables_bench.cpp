// Expanding a 10,000-line setup script under Wine: every value asked afresh for each line,
// against the 25 values taken once per script, against a plain copy of the lines.
// Run: scripts/wine-run.sh build/win32/wineprefix build/win32/tests/win/path_variables_bench.exe
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "script/path_variables_win32.h"

namespace {

// One round adds 11 lines, 9 of them with a variable. For 10,000 lines the loop runs 910 rounds
// and makes 10,010, and the resize cuts the last 10.
std::vector<std::string> makeScript(int lines) {
  std::vector<std::string> script;
  for (int i = 0; script.size() < static_cast<size_t>(lines); ++i) {
    script.push_back("[C" + std::to_string(i) + "]");
    script.push_back("defaultdir=%appfolder%\\part" + std::to_string(i));
    script.push_back("Desc=Component number " + std::to_string(i));
    for (int f = 0; f < 7; ++f)
      script.push_back("\"%componentdir%\\file" + std::to_string(f) + ".dll\", \"C:\\Build\\file" + std::to_string(f) +
                       ".dll\"=1000");
    script.push_back("shortcut=%selected_startmenu%\\Tool.lnk");
  }
  script.resize(static_cast<size_t>(lines));
  return script;
}

// The counter's ticks are divided by f, its ticks per second.
double seconds(LARGE_INTEGER a, LARGE_INTEGER b, LARGE_INTEGER f) {
  return static_cast<double>(b.QuadPart - a.QuadPart) / static_cast<double>(f.QuadPart);
}

// Returns the shortest round, the one least disturbed by other work on the machine. The start
// value 1e30 is longer than any real round, so the first one replaces it.
template <typename Body>
double best(int rounds, Body body) {
  LARGE_INTEGER f, a, b;
  QueryPerformanceFrequency(&f);
  double bestTime = 1e30;
  for (int r = 0; r < rounds; ++r) {
    QueryPerformanceCounter(&a);
    body();
    QueryPerformanceCounter(&b);
    bestTime = std::min(bestTime, seconds(a, b, f));
  }
  return bestTime;
}

}  // namespace

int main() {
  using namespace tw;
  const std::vector<std::string> script = makeScript(10000);
  PathVariableContext context{"C:\\Program Files\\Acme", "Ann", "Acme", "Acme\\Tool"};
  Win32PathVariables provider(context);
  // Each loop adds its results here and the exit code depends on the sum, so the compiler can't
  // drop the work being timed.
  size_t sink = 0;

  // The baseline. Both expanding loops make this same copy of each line first, so their times
  // include it.
  double copy = best(5, [&] {
    for (const std::string& line : script) {
      std::string t = line;
      sink += t.size();
    }
  });
  double once = best(5, [&] {
    // The capture lies inside the timed body, so its cost counts once per script.
    PathVariableValues values = PathVariableValues::capture(provider);
    for (const std::string& line : script) {
      std::string t = line;
      VarChange(t, values);
      sink += t.size();
    }
  });
  // A single round, since asking the provider again for each line is the slow way.
  double afresh = best(1, [&] {
    for (const std::string& line : script) {
      std::string t = line;
      VarChange(t, provider);
      sink += t.size();
    }
  });
  // Where the time of one fresh expansion goes.
  double admin = best(1, [&] {
    // The time for 200 calls is divided by 200, and printing multiplies it by 1e3 to give
    // milliseconds for one call.
    for (int i = 0; i < 200; ++i) sink += Win32PathVariables::hasAdministratorRights();
  }) / 200;
  double shell = best(1, [&] {
    for (int i = 0; i < 200; ++i) sink += Win32PathVariables::shellFolder("Desktop").size();
  }) / 200;
  std::printf("lines: %zu\n", script.size());
  std::printf("one service-manager test: %.3f ms, one user shell-folder read: %.3f ms\n", admin * 1e3, shell * 1e3);
  std::printf("plain copy:        %10.4f s\n", copy);
  std::printf("values once:       %10.4f s  (%.1fx the plain copy)\n", once, once / copy);
  std::printf("values every line: %10.4f s  (%.1fx the plain copy)\n", afresh, afresh / copy);
  std::printf("every line / once: %.1fx\n", afresh / once);
  return sink == 0;
}
