// What the deployment log costs the installation run per file: the same run over many small
// files without a log (the limit) and with one, alternating, the best of several rounds each.
// Not a test: a timing run, reported by hand.
// Run: scripts/wine-run.sh build/win32/wineprefix build/win32/tests/win/deployment_log_bench.exe [files] [rounds]
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "install/deployment_log.h"
#include "install/install_driver.h"
#include "package/archive_writer.h"
#include "support/temp_folder.h"
#include "util/file_io.h"

namespace tw {
namespace {

// Times runInstallation over a generated package, with and without a deployment log, and prints
// the figures. run() builds the package once in a temporary folder, and its lambda then installs
// it into an emptied destination for each measurement. This class and NoVariables stand in for the
// window and the folder lookup, so no user is needed. The view shares its ProgressState with the
// InstallContext, and its message count tells the lambda whether the run went smoothly. A last
// loop times the log lines alone.
class QuietView : public InstallView {
 public:
  explicit QuietView(ProgressState& s) : state_(s) {}
  void setStatus(const std::string&) override {}
  void setDetail(const std::string&) override {}
  void setGaugeMax(int32_t) override {}
  // Kept so that gaugePosition() can give back the position the run last set.
  void setGaugePosition(int32_t p) override { position_ = p; }
  int32_t gaugePosition() const override { return position_; }
  void setGaugeTimer(bool) override {}
  void repaintGauge() override {}
  void update() override {}
  void processMessages() override {}
  MessageAnswer showMessage(const RunMessage& m) override {
    // The first message is printed and later ones are only counted. Any count but zero makes the
    // timing lambda end the program, so a run that raised a message gives no figure.
    if (++messages == 1) std::fprintf(stderr, "message %d: %s (%s)\n", static_cast<int>(m.id), m.text.c_str(), m.err.c_str());
    return m.defaultAnswer;
  }
  // The answer travels through the shared ProgressState, not a return value, so this must be the
  // same object the InstallContext was given.
  void askFileExists(const std::string&) override { state_.ExistsAnswer = 1; }
  void proposeRestart() override {}
  void closeDownSetup() override {}
  void runCompleted() override {}
  int messages = 0;

 private:
  ProgressState& state_;
  int32_t position_ = 0;
};

class NoVariables : public PathVariableProvider {
 public:
  explicit NoVariables(std::string app) : app_(std::move(app)) {}
  // Variables other than the application folder come out empty. The script's %appfolder% is the
  // one this package relies on.
  std::string value(PathVariable v) const override { return v == PathVariable::AppFolder ? app_ : std::string(); }

 private:
  std::string app_;
};

// Seconds as ticks divided by ticks per second: 25,000,000 ticks at 10,000,000 per second give
// 2.5. The starting point is arbitrary, so only the difference of two calls means anything.
double now() {
  LARGE_INTEGER c, f;
  QueryPerformanceCounter(&c);
  QueryPerformanceFrequency(&f);
  return static_cast<double>(c.QuadPart) / static_cast<double>(f.QuadPart);
}

int run(int files, int rounds) {
  test::TempFolder root;
  // The first three end in a backslash because file names are appended to them directly; dest has
  // none, and the code below adds its own separator.
  const std::string src = root / "src\\", tmp = root / "tmp\\", win = root / "win\\", dest = root / "dest";
  for (const std::string& f : {src, tmp, win}) createFolder(f);
  std::string text = "[Files]\r\nComponents=1\r\nC1=Main\r\n[Main]\r\ndefaultdir=%appfolder%\r\n";
  ArchiveWriter data(src + "Data.idx", src, {});
  const std::string bytes(512, 'x');
  for (int i = 0; i < files; ++i) {
    // Spreads the files over at most 20 folders: file 45 goes to part5, since 45 % 20 is 5. The
    // same name goes into the script and the archive, so the two must stay in step.
    const std::string name = "%componentdir%\\part" + std::to_string(i % 20) + "\\file" + std::to_string(i) + ".txt";
    text += "\"" + name + "\", \"x\"=1000\r\n";
    data.addBytes(name, bytes, 0x30210000);
  }
  data.finish();
  CopyFileA((src + "Data.idx").c_str(), (tmp + "Data.idx").c_str(), FALSE);
  test::writeFile(tmp + "Setup.mtw", text);
  ArchiveWriterOptions setupOptions;
  setupOptions.dataFileName = "Setup.iyz";
  ArchiveWriter setupArchive(src + "Setup.idx", src, setupOptions);
  setupArchive.addBytes("unmtw32.ex_", "MZ", 0x30210000);
  setupArchive.finish();

  LanguageTable language;
  NoVariables vars(dest);
  InstallSetup setup;
  setup.tempFolder = tmp;
  setup.sourceFolder = src;
  setup.destinationFolder = dest;
  setup.windowsFolder = win;
  setup.appname = "Deployment Log Bench";
  setup.selComponents = {"1"};
  // One run: fresh destination, the installation timed, nothing else.
  auto once = [&](bool logged) {
    // Each run starts without the files of the one before, so every round does the same work. The
    // removal lies outside the timed span.
    removeFolderTree(dest);
    deleteFile(tmp + "unmtw32.ex_");  // as a fresh setup start finds its temporary folder
    ProgressState state;
    QuietView view(state);
    ArchiveExtractor extractor;
    std::vector<std::string> registerFiles;
    InstallContext ctx(view, state, language, extractor, setup, registerFiles);
    DeploymentLog log;
    // Without this branch the log is never opened and the context is not pointed at it, which
    // gives the baseline run.
    if (logged) {
      log.open(root / "deployment.log");
      ctx.deployment = &log;
    }
    // The log is opened before this point and closed after the time is taken, so neither step
    // counts towards the cost per line.
    const double start = now();
    const PhaseOutcome outcome = runInstallation(ctx, vars);
    const double took = now() - start;
    log.close();
    if (outcome != PhaseOutcome::Completed || view.messages != 0) {
      std::fprintf(stderr, "the run did not complete cleanly (%d messages)\n", view.messages);
      std::exit(1);
    }
    return took;
  };
  // Start values far above any real time, so the first round replaces them. The minimum is kept
  // because disturbances from the system add time to a round.
  double without = 1e30, with = 1e30;
  for (int r = 0; r < rounds; ++r) {
    without = std::min(without, once(false));
    with = std::min(with, once(true));
  }
  const size_t lines = parseDeploymentLog(readWholeFile(root / "deployment.log")).size();
  std::printf("%d files of %zu bytes, best of %d rounds\n", files, bytes.size(), rounds);
  // Totals are in seconds: 1.5 s for 2000 files prints as 1500.0 ms and 750.0 us per file.
  std::printf("without a log (the limit): %8.1f ms  %6.1f us per file\n", without * 1e3, without * 1e6 / files);
  std::printf("with the log (%zu lines):  %8.1f ms  %6.1f us per file\n", lines, with * 1e3, with * 1e6 / files);
  std::printf("ratio with/without: %.3f; the log's own cost %.1f us per file\n", with / without,
              (with - without) * 1e6 / files);
  // The lines alone, as the file phase writes them, for a figure the file system's noise
  // does not drown.
  double lineTime = 1e30;
  for (int r = 0; r < rounds; ++r) {
    DeploymentLog log;
    log.open(root / "lines.log");
    const std::string target = dest + "\\part7\\file1234.txt";
    const double start = now();
    for (int i = 0; i < files; ++i) log.write("files", "write", target, "ok", std::to_string(bytes.size()) + " bytes");
    // One line is written per file, so the total compares directly with a whole installation: 0.02
    // s against 1.0 s for 2000 files prints 10.0 us and 0.020.
    lineTime = std::min(lineTime, now() - start);
    log.close();
  }
  std::printf("the lines alone: %.1f us per line (%.3f of a file's installation without a log)\n",
              lineTime * 1e6 / files, lineTime / without);
  return 0;
}

}  // namespace
}  // namespace tw

int main(int argc, char** argv) {
  // Both counts are expected to be at least 1: files divides the totals, and a minimum needs a
  // round.
  const int files = argc > 1 ? std::atoi(argv[1]) : 2000;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
  return tw::run(files, rounds);
}
