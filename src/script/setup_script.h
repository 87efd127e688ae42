// The setup-script reader: an INI-form text read into sections and key lines, with typed
// reading of values. Both the setup start and the installation phases read through it.
//
// Lookups ignore ASCII case for section names and keys; the first section of a name and the
// first line of a key in it win. An absent section or key gives the caller's default; a key
// that is present with an empty value gives the empty text. The grammar and how odd lines are
// treated are described above the parser in setup_script.cpp.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <map>
#include <vector>

#include "script/script_value.h"

namespace tw {

struct ScriptEntry {
  std::string key;    // the text before the first "=", as written
  std::string value;  // everything after that "="
  int line = 0;       // 1-based line number in the file
};

// A line inside a section that holds no "=" (and is not empty): it defines nothing.
struct ScriptStrayLine {
  std::string text;
  int line = 0;
};

// An author's note: a line that starts with ";" and holds no "=". Setup reads it as a line
// that defines nothing, so the authoring tool does not warn about it; with an "=" it would be
// a key (in a component section a file entry).
bool isScriptComment(std::string_view line);

struct ScriptSection {
  std::string name;  // the text between "[" and "]", as written
  int line = 0;      // line of the header
  std::vector<ScriptEntry> entries;     // key lines in file order, duplicates included
  std::vector<ScriptStrayLine> strays;  // lines without "="
};

class SetupScript {
 public:
  SetupScript() = default;

  static SetupScript parse(std::string_view text);
  // Reads a whole file; throws IoError when it cannot be opened or read.
  static SetupScript load(const std::string& path);

  // Every section in file order, later sections of a repeated name included.
  const std::vector<ScriptSection>& sections() const { return sections_; }
  // Lines before the first section header (ignored by every lookup).
  const std::vector<ScriptStrayLine>& preamble() const { return preamble_; }
  int lineCount() const { return lineCount_; }

  // The first section of that name, or nullptr.
  const ScriptSection* section(std::string_view name) const;
  // The first line of that key in the first section of that name, or nullptr.
  const ScriptEntry* entry(std::string_view section, std::string_view key) const;
  bool hasKey(std::string_view section, std::string_view key) const { return entry(section, key) != nullptr; }

  std::string readString(std::string_view section, std::string_view key, std::string_view fallback) const;
  // Decimal with optional sign, or "0x"/"$" hex; 32 bits. Anything else gives fallback.
  int32_t readInteger(std::string_view section, std::string_view key, int32_t fallback) const;
  // An integer, 0 false and any other value true; a non-integer gives fallback.
  bool readBool(std::string_view section, std::string_view key, bool fallback) const;
  Colour readColour(std::string_view section, std::string_view key, Colour fallback) const;
  // fallback is the style text used when the key is absent ("0000" in most places).
  FontStyle readFontStyle(std::string_view section, std::string_view key, std::string_view fallback,
                          int positions = 4) const;
  // A registry root as a signed decimal (or any integer form); fallback otherwise.
  int32_t readRoot(std::string_view section, std::string_view key, int32_t fallback) const;

  // The keys of the first section of that name, in file order, duplicates included; empty
  // when there is no such section.
  std::vector<std::string> keys(std::string_view section) const;

 private:
  struct SectionIndex {
    size_t section;
    std::map<std::string, size_t> firstEntry;  // lower-case key -> entry
  };
  void index();

  std::vector<ScriptSection> sections_;
  std::vector<ScriptStrayLine> preamble_;
  std::map<std::string, SectionIndex> byName_;  // lower-case name -> first section
  int lineCount_ = 0;
};

// Splits text into lines as the script reader does: CR LF, a lone CR and a lone LF each end a
// line; the last line needs no line end. `ends` (when given) receives each line's own end.
std::vector<std::string> splitScriptLines(std::string_view text, std::vector<std::string>* ends = nullptr);

// What one line (without its line end) is to the reader; the INI writer uses the same rule.
enum class ScriptLineKind { Empty, Section, Key, Stray };
ScriptLineKind classifyScriptLine(std::string_view line);
// For a Section line: its name. For a Key line: the text before the first "=".
std::string_view sectionNameOf(std::string_view line);
std::string_view keyOf(std::string_view line);

}  // namespace tw
