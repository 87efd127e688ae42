/*
 * Draws a one-line progress display on stderr from running totals that any thread may pass in.
 * update stores the totals and redraws once 100 ms have passed, finish draws the last stored
 * totals and ends the line, and one mutex guards both. drawn_ records that a line is still open.
 */
#include "build_progress.h"

#include <cstdio>
#include <string>

#ifdef _WIN32
#include <io.h>
#define TW_ISATTY _isatty
#define TW_FILENO _fileno
#else
#include <unistd.h>
#define TW_ISATTY isatty
#define TW_FILENO fileno
#endif

namespace tw::twpack {

ProgressBar::ProgressBar(bool enabled, size_t totalFiles, uint64_t totalBytes)
    : enabled_(enabled), totalFiles_(totalFiles), totalBytes_(totalBytes), start_(std::chrono::steady_clock::now()) {}

ProgressBar::~ProgressBar() {
  // An interrupted build ends the line so the error that follows starts on its own.
  if (enabled_ && drawn_) std::fputc('\n', stderr);
}

bool ProgressBar::stderrIsTerminal() { return TW_ISATTY(TW_FILENO(stderr)) != 0; }

void ProgressBar::update(size_t files, uint64_t bytes) {
  if (!enabled_) return;
  std::lock_guard<std::mutex> lock(mutex_);
  files_ = files;
  bytes_ = bytes;
  auto now = std::chrono::steady_clock::now();
  // The totals are stored before this return, so finish still shows counts whose redraw was
  // skipped.
  if (drawn_ && now - lastDraw_ < std::chrono::milliseconds(100)) return;
  lastDraw_ = now;
  draw(files, bytes);
}

void ProgressBar::finish() {
  if (!enabled_) return;
  std::lock_guard<std::mutex> lock(mutex_);
  draw(files_, bytes_);
  std::fputc('\n', stderr);
  drawn_ = false;
}

void ProgressBar::draw(size_t files, uint64_t bytes) {
  constexpr int kWidth = 30;
  // A total of zero counts as complete, which avoids a division by zero. For 45 of 60 MiB, 0.75 *
  // 30 is 22.5, giving 22 marks and 8 dots.
  double fraction = totalBytes_ ? static_cast<double>(bytes) / static_cast<double>(totalBytes_) : 1.0;
  // Keeps kWidth - filled from going negative, which the cast below would turn into a huge length.
  if (fraction > 1.0) fraction = 1.0;
  int filled = static_cast<int>(fraction * kWidth);
  std::string bar(static_cast<size_t>(filled), '#');
  bar.append(static_cast<size_t>(kWidth - filled), '.');
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  double rate = seconds > 0 ? static_cast<double>(bytes) / 1048576.0 / seconds : 0.0;
  std::fprintf(stderr, "\r[%s] %zu/%zu files  %.1f/%.1f MiB  %.1f MiB/s ", bar.c_str(), files, totalFiles_,
               static_cast<double>(bytes) / 1048576.0, static_cast<double>(totalBytes_) / 1048576.0, rate);
  std::fflush(stderr);
  drawn_ = true;
}

}  // namespace tw::twpack
