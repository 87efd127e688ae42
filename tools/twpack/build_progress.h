// The progress bar of a build: files, bytes and rate on one line of the terminal, redrawn a
// few times a second. Without a terminal it prints nothing.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace tw::twpack {

class ProgressBar {
 public:
  ProgressBar(bool enabled, size_t totalFiles, uint64_t totalBytes);
  ~ProgressBar();
  // Safe from any thread; redraws at most ten times a second.
  void update(size_t files, uint64_t bytes);
  // Draws the final state and ends the line.
  void finish();

  // True when stderr is a terminal.
  static bool stderrIsTerminal();

 private:
  void draw(size_t files, uint64_t bytes);

  bool enabled_;
  bool drawn_ = false;
  size_t totalFiles_;
  uint64_t totalBytes_;
  size_t files_ = 0;
  uint64_t bytes_ = 0;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point lastDraw_;
  std::mutex mutex_;
};

}  // namespace tw::twpack
