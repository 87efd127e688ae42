#include "script/language_table.h"

#include "util/file_io.h"
#include "util/text.h"

namespace tw {

const char* const kUndefinedLanguageText = "undefinied string";

namespace {
const std::string kUndefined = kUndefinedLanguageText;
constexpr char kCr = '\r';
constexpr char kLf = '\n';
constexpr char kCtrlZ = '\x1a';
constexpr char kLineStops[] = {kCr, kCtrlZ};
}  // namespace

const std::string& LanguageTable::text(int line) const {
  if (line < 1 || line > kLanguageLineCount) return kUndefined;
  return lines_[static_cast<size_t>(line - 1)];
}

std::string LanguageTable::message(int line, std::string_view err) const {
  return replaceAll(text(line), "%err%", err);
}

void LanguageTable::setText(int line, std::string value) {
  if (line >= 1 && line <= kLanguageLineCount) lines_[static_cast<size_t>(line - 1)] = std::move(value);
}

// Grammar:  file = *(line CR [LF]) [line] [Ctrl-Z *byte]
//           line = *(any byte but CR and Ctrl-Z)
// The file is at its end at the end of the data or at a Ctrl-Z; a line is read only while
// it is not, so "a\r\n" holds one line and "\r\n" one empty line. Recovery: none is needed,
// every byte sequence is a valid table; bytes after line 999 or a Ctrl-Z are not looked at.
bool LanguageTextReader::feed(std::string_view bytes) {
  size_t i = 0;
  while (i < bytes.size() && !ended_) {
    if (afterCr_) {
      afterCr_ = false;
      if (bytes[i] == kLf) {
        ++i;
        continue;
      }
    }
    size_t stop = bytes.find_first_of(std::string_view(kLineStops, 2), i);
    if (stop == std::string_view::npos) {
      current_.append(bytes.substr(i));
      inLine_ = true;
      break;
    }
    current_.append(bytes.substr(i, stop - i));
    if (bytes[stop] == kCr) {
      store();
      afterCr_ = true;
    } else {
      if (inLine_ || stop > i) store();
      ended_ = true;
    }
    i = stop + 1;
  }
  return !ended_;
}

void LanguageTextReader::store() {
  if (stored_ < kLanguageLineCount) {
    ++stored_;
    table_.setText(stored_, replaceAll(current_, "%crlf%", "\r\n"));
  }
  current_.clear();
  inLine_ = false;
  if (stored_ == kLanguageLineCount) ended_ = true;
}

void LanguageTextReader::finish() {
  if (!ended_ && (inLine_ || !current_.empty())) store();
  table_.setFileLineCount(stored_);
  for (int line = stored_ + 1; line <= kLanguageLineCount; ++line) table_.setText(line, kUndefined);
  ended_ = true;
}

uint16_t LoadLanguageTable(const std::string& path, LanguageTable& table, OpenMode mode) {
  if (!fileExists(path)) return kLanguageFileMissing;
  File f;
  if (!f.tryOpen(path, mode)) return kLanguageReadFailed;
  try {
    LanguageTextReader reader(table);
    char buffer[65536];
    for (;;) {
      size_t got = f.read(buffer, sizeof buffer);
      if (got == 0 || !reader.feed(std::string_view(buffer, got))) break;
    }
    reader.finish();
  } catch (const IoError&) {
    return kLanguageReadFailed;
  }
  return kLanguageLoaded;
}

}  // namespace tw
