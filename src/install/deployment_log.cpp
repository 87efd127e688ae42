/*
 * Writes a tab-separated event log and reads it back. A line goes from write() through the clock,
 * formatUtcTime() and escapeLogField() to the file; parseDeploymentLog() undoes the escaping and
 * throws at the first line that breaks the format. open() or openDefault() has to come before
 * write(): both end in start(), which puts down the header and sets the length that write() cuts
 * the file back to after a failure.
 */
#include "install/deployment_log.h"

#include "util/error.h"

namespace tw {

const char kDeploymentLogHeader[] = "time\tphase\taction\ttarget\tresult\tdetail";

std::string formatUtcTime(int64_t ms) {
  // Times before 1970 become the epoch itself, since a negative value would wrap to a huge day
  // count in the unsigned arithmetic below.
  if (ms < 0) ms = 0;
  // Unsigned, and 32 bits wherever the value fits: setup.exe then needs no signed 64-bit
  // division.
  const uint64_t t = static_cast<uint64_t>(ms);
  const uint32_t inDay = static_cast<uint32_t>(t % 86400000);
  // The civil date of a day count, by 400-year eras that start on 1 March, so the leap day
  // falls at the end of each year of the era.
  const uint64_t z = t / 86400000 + 719468;
  // Day 0 gives z = 719468, so era 4, dayOfEra 135080, yearOfEra 369 and dayOfYear 306;
  // monthFromMarch is then 10, which comes out as 1 January.
  const uint64_t era = z / 146097;
  const uint32_t dayOfEra = static_cast<uint32_t>(z - era * 146097);
  // The corrections take out the leap days passed so far in the era, so that the division by 365
  // does not run over into the next year.
  const uint32_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const uint32_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const uint32_t monthFromMarch = (5 * dayOfYear + 2) / 153;
  int day = static_cast<int>(dayOfYear - (153 * monthFromMarch + 2) / 5 + 1);
  int month = static_cast<int>(monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9);
  // January and February belong to the era year that began the March before, hence the extra 1:
  // 369 + 4 * 400 + 1 = 1970.
  int year = static_cast<int>(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));
  // By hand: the C library's formatted printing would bring its whole floating-point printer.
  std::string text = "0000-00-00T00:00:00.000Z";
  // Fills in digits from right to left, the last one just before index end, with leading zeros:
  // put(23, 45, 3) writes 045 at indexes 20 to 22. Digits beyond the given count are dropped.
  auto put = [&text](size_t end, uint32_t value, int digits) {
    for (int i = 1; i <= digits; ++i, value /= 10) text[end - i] = static_cast<char>('0' + value % 10);
  };
  put(4, year, 4);
  put(7, month, 2);
  put(10, day, 2);
  put(13, inDay / 3600000, 2);
  put(16, inDay / 60000 % 60, 2);
  put(19, inDay / 1000 % 60, 2);
  put(23, inDay % 1000, 3);
  return text;
}

std::string escapeLogField(std::string_view field) {
  std::string out;
  out.reserve(field.size());
  for (char c : field) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      default: out += c;
    }
  }
  return out;
}

std::string unescapeLogField(std::string_view field) {
  std::string out;
  out.reserve(field.size());
  for (size_t i = 0; i < field.size(); ++i) {
    if (field[i] != '\\') {
      out += field[i];
      continue;
    }
    // A backslash at the very end yields '\0' here and so fails like an unknown escape.
    char next = i + 1 < field.size() ? field[i + 1] : '\0';
    switch (next) {
      case '\\': out += '\\'; break;
      case 't': out += '\t'; break;
      case 'r': out += '\r'; break;
      case 'n': out += '\n'; break;
      default: throw Error("a backslash that starts no escape at position " + std::to_string(i + 1));
    }
    // Steps over the second character too, so an escaped backslash followed by a t stays a
    // backslash and a t and is not read as a tab.
    ++i;
  }
  return out;
}

std::string defaultDeploymentLogPath(const std::string& folder, const std::string& prefix, int64_t utcMilliseconds,
                                     int n) {
  // "YYYY-MM-DDTHH:MM:SS.mmmZ" -> "YYYYMMDDTHHMMSSZ": no colons, which file names cannot hold.
  std::string stamp;
  // Nineteen characters reach as far as the seconds, so runs started within the same second share
  // a stamp and need n to tell them apart.
  for (char c : formatUtcTime(utcMilliseconds).substr(0, 19))
    if (c != '-' && c != ':') stamp += c;
  const std::string base = folder + prefix + "-" + stamp + "Z";
  return n <= 1 ? base + ".log" : base + "-" + std::to_string(n) + ".log";
}

namespace {

constexpr int kDefaultLogNames = 9999;

}  // namespace

void DeploymentLog::open(const std::string& path, UtcClock clock) {
  start(File::open(path, OpenMode::Create), std::move(clock));
}

void DeploymentLog::openDefault(const std::string& folder, const std::string& prefix, int64_t utcMilliseconds,
                                UtcClock clock) {
  std::string path;
  for (int n = 1; n <= kDefaultLogNames; ++n) {
    path = defaultDeploymentLogPath(folder, prefix, utcMilliseconds, n);
    File f;
    // Any result other than Created leaves that name alone and moves on to the next n.
    if (f.createNew(path) == File::Made::Created) {
      start(std::move(f), std::move(clock));
      return;
    }
  }
  throw IoError(IoErrorKind::Failed, path, "every log name up to " + path + " is taken");
}

// The members change only after the header is written, so a throw from that write leaves the log
// as it was.
void DeploymentLog::start(File f, UtcClock clock) {
  const std::string header = std::string(kDeploymentLogHeader) + "\r\n";
  f.write(header);
  file_ = std::move(f);
  written_ = header.size();
  clock_ = std::move(clock);
}

void DeploymentLog::write(std::string_view phase, std::string_view action, std::string_view target,
                          std::string_view result, std::string_view detail) {
  if (!file_.isOpen()) throw IoError(IoErrorKind::Failed, "", "the deployment log is not open");
  std::string line = formatUtcTime(clock_());
  for (std::string_view field : {phase, action, target, result, detail}) {
    line += '\t';
    line += escapeLogField(field);
  }
  line += "\r\n";
  // One write per line: the file holds whole lines whenever the run stops. A line the disk
  // took only part of is cut off again, so the log still parses up to its last whole line.
  try {
    file_.write(line);
    // Counted only once the whole line is written, so written_ stays at a line end that a later
    // failure can cut back to.
    written_ += line.size();
  } catch (const IoError&) {
    try {
      file_.truncate(written_);
    } catch (const IoError&) {
    }
    // Passes on the error of the write itself; one from the truncate is dropped so that it cannot
    // hide the cause.
    throw;
  }
}

void DeploymentLog::note(std::string_view phase, std::string_view action, std::string_view target,
                         std::string_view result, std::string_view detail) {
  if (!isOpen()) return;
  try {
    write(phase, action, target, result, detail);
  } catch (const Error&) {
    // Lost; the log stays open for the lines after it.
  }
}

void DeploymentLog::close() {
  if (file_.isOpen()) file_.close();
}

std::vector<DeploymentLogEntry> parseDeploymentLog(const std::string& content) {
  std::vector<DeploymentLogEntry> entries;
  size_t pos = 0;
  for (size_t lineNumber = 1; pos < content.size(); ++lineNumber) {
    size_t end = content.find('\n', pos);
    auto fail = [&](const std::string& what) {
      throw Error("deployment log line " + std::to_string(lineNumber) + ": " + what);
    };
    // fail() always throws, so below this line end is a real position.
    if (end == std::string::npos) fail("no line end (a cut-off line)");
    std::string_view line(content.data() + pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    pos = end + 1;
    if (lineNumber == 1) {
      if (line != kDeploymentLogHeader) fail("not the header \"time\\tphase\\taction\\ttarget\\tresult\\tdetail\"");
      continue;
    }
    std::vector<std::string> fields;
    size_t start = 0;
    // Runs once more than there are tabs, so an empty detail still counts: a line ending in its
    // fifth tab has six fields. A blank line has one field and is refused.
    while (true) {
      size_t tab = line.find('\t', start);
      std::string_view raw = line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start);
      try {
        fields.push_back(unescapeLogField(raw));
      } catch (const Error& e) {
        fail("field " + std::to_string(fields.size() + 1) + ": " + e.what());
      }
      if (tab == std::string_view::npos) break;
      start = tab + 1;
    }
    if (fields.size() != 6) fail(std::to_string(fields.size()) + " fields instead of 6");
    entries.push_back({fields[0], fields[1], fields[2], fields[3], fields[4], fields[5]});
  }
  // Empty content never enters the loop, so its missing header has to be caught here.
  if (content.empty()) throw Error("deployment log line 1: the file is empty, without its header");
  return entries;
}

}  // namespace tw
