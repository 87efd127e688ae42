// The deployment log: a machine-readable record of an unattended (or any) run, one line per
// event, for management tools to parse.
//
// Format: text lines ending in CR LF; the first line is the fixed header
//   time<TAB>phase<TAB>action<TAB>target<TAB>result<TAB>detail
// and every following line has exactly these six fields, separated by one tab. The time is UTC
// in ISO 8601 with milliseconds ("2026-12-20T14:03:07.045Z"). Inside a field a backslash is
// written "\\", a tab "\t", a carriage return "\r" and a line feed "\n"; nothing else is
// escaped, so a field never holds a raw tab or line break and splitting a line on tabs is
// always right. Text is in the program's own (ANSI) code page.
//
// Every line goes to the file in one write as it is logged, so a run that dies leaves a log up
// to its last complete step.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "util/file_io.h"

namespace tw {

struct DeploymentLogEntry {
  std::string time;
  std::string phase;
  std::string action;
  std::string target;
  std::string result;
  std::string detail;
};

extern const char kDeploymentLogHeader[];  // the header line without its CR LF

// Milliseconds since 1970-01-01 00:00:00 UTC; systemUtcMilliseconds (util/file_io.h) by default.
using UtcClock = std::function<int64_t()>;
// "YYYY-MM-DDTHH:MM:SS.mmmZ" for a time from year 1970 onwards.
std::string formatUtcTime(int64_t millisecondsSinceEpoch);

std::string escapeLogField(std::string_view field);
// Throws Error on a backslash that starts none of the four escapes.
std::string unescapeLogField(std::string_view field);

// The name a run logs under when it was not told where: folder + prefix +
// "-YYYYMMDDTHHMMSSZ.log" (the UTC time of the start), the n-th choice (from 2) with "-n" before
// ".log". The folder ends in a separator (systemTempFolder() does).
std::string defaultDeploymentLogPath(const std::string& folder, const std::string& prefix, int64_t utcMilliseconds,
                                     int n = 1);

class DeploymentLog {
 public:
  DeploymentLog() = default;
  // Creates (or empties) the file and writes the header. Throws IoError naming the file.
  void open(const std::string& path, UtcClock clock = systemUtcMilliseconds);
  // The log at the first free default name (defaultDeploymentLogPath): a new file, made only
  // where no name is, so a name taken by anything (a link leading elsewhere too) moves the log
  // to the next one. Throws IoError naming the file.
  void openDefault(const std::string& folder, const std::string& prefix, int64_t utcMilliseconds,
                   UtcClock clock = systemUtcMilliseconds);
  bool isOpen() const { return file_.isOpen(); }
  const std::string& path() const { return file_.path(); }

  // Writes one line stamped with the clock's time. Throws IoError naming the file when the
  // line cannot be written (a full disk, a lost drive); the part of the line written is cut off
  // again and the log stays open for later lines.
  void write(std::string_view phase, std::string_view action, std::string_view target, std::string_view result,
             std::string_view detail = {});
  // write() for a run that matters more than its record: nothing when the log is not open, and
  // a line that cannot be written (a full disk) is lost while the run goes on.
  void note(std::string_view phase, std::string_view action, std::string_view target, std::string_view result,
            std::string_view detail = {});
  // Throws IoError when the file cannot be closed cleanly.
  void close();

 private:
  void start(File f, UtcClock clock);

  File file_;
  UtcClock clock_;
  uint64_t written_ = 0;  // the end of the last whole line
};

// The lines of a deployment log, the header checked and left out. Throws Error
// naming the line number on a wrong header, a line without its line feed, a line with another
// number of fields or a bad escape. Lines may end in CR LF or LF alone.
std::vector<DeploymentLogEntry> parseDeploymentLog(const std::string& content);

}  // namespace tw
