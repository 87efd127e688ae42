// The language table: the 999 texts of setup.lng, addressed by their 1-based line number.
//
// File: 8-bit text; a line ends at CR, and an LF directly after that CR belongs to the line
// end; an LF elsewhere is text. A Ctrl-Z byte ends the file. No byte-order mark is
// recognised. Lines have no length limit; the last needs no line end. Lines past 999 are
// ignored. Every "%crlf%" becomes CR LF while loading; a line the file lacks reads
// "undefinied string" (spelled so).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "util/file_io.h"

namespace tw {

constexpr int kLanguageLineCount = 999;
extern const char* const kUndefinedLanguageText;  // "undefinied string"

// Results of LoadLanguageTable.
enum LanguageLoadResult : uint16_t {
  kLanguageLoaded = 0,
  kLanguageFileMissing = 1025,  // no file at the path; the table is not touched
  kLanguageReadFailed = 1026,   // the file could not be opened or read; lines stored before stay
};

class LanguageTable {
 public:
  // Line 1..999; any other number reads as a missing line.
  const std::string& text(int line) const;
  // The line with every "%err%" replaced by err; the stored line keeps its placeholder.
  std::string message(int line, std::string_view err) const;
  // How many lines the last load took from the file (the others read "undefinied string").
  int fileLineCount() const { return fileLineCount_; }

  void setText(int line, std::string text);
  void setFileLineCount(int count) { fileLineCount_ = count; }

 private:
  std::array<std::string, kLanguageLineCount> lines_;
  int fileLineCount_ = 0;
};

// Turns the bytes of a language file, fed in pieces of any size, into table lines.
class LanguageTextReader {
 public:
  explicit LanguageTextReader(LanguageTable& table) : table_(table) {}
  // Returns false once no further byte can matter (999 lines stored or Ctrl-Z seen).
  bool feed(std::string_view bytes);
  // At the end of the data: stores a last line without line end and fills every line the
  // file lacked with "undefinied string".
  void finish();

 private:
  void store();

  LanguageTable& table_;
  std::string current_;
  int stored_ = 0;
  bool inLine_ = false;    // a byte of the current line has been seen
  bool afterCr_ = false;   // the previous byte was the CR that ended a line
  bool ended_ = false;
};

// mode: Read, or ReadOwn for a copy in a folder of the program's own.
uint16_t LoadLanguageTable(const std::string& path, LanguageTable& table, OpenMode mode = OpenMode::Read);

}  // namespace tw
