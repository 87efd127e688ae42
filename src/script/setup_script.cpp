#include "script/setup_script.h"

#include "util/file_io.h"
#include "util/text.h"

namespace tw {

// Grammar (bytes in the ANSI code page):
//
//   file    = line *(eol line)
//   eol     = CR LF | CR | LF
//   line    = empty | section | key | stray
//   section = "[" text "]"      first byte "[" and last byte "]"; name = what lies between
//   key     = name "=" value    name = everything before the first "=", value = the rest
//   stray   = any other text    a non-empty line without "=" that is not a section header
//
// Nothing is trimmed and quotes stay: " Show = 1" defines the key " Show " with the value
// " 1". There is no comment syntax; ";x=1" is the key ";x". A stray that starts with ";" is
// what authors write as a note (isScriptComment): it defines nothing, like every stray.
//
// Recovery: lines before the first header and empty lines are ignored; a stray line defines
// nothing and is kept only so that tools can point at it. A repeated section is kept in
// order but lookups see only its first occurrence; a repeated key likewise. No input is an
// error: every byte sequence reads as some script.

std::vector<std::string> splitScriptLines(std::string_view text, std::vector<std::string>* ends) {
  std::vector<std::string> lines;
  size_t start = 0;
  const size_t n = text.size();
  while (start < n) {
    size_t i = start;
    while (i < n && text[i] != '\r' && text[i] != '\n') ++i;
    lines.emplace_back(text.substr(start, i - start));
    size_t endLength = 0;
    if (i < n) endLength = (text[i] == '\r' && i + 1 < n && text[i + 1] == '\n') ? 2 : 1;
    if (ends) ends->emplace_back(text.substr(i, endLength));
    start = i + endLength;
  }
  return lines;
}

ScriptLineKind classifyScriptLine(std::string_view line) {
  if (line.empty()) return ScriptLineKind::Empty;
  if (line.size() >= 2 && line.front() == '[' && line.back() == ']') return ScriptLineKind::Section;
  if (line.find('=') != std::string_view::npos) return ScriptLineKind::Key;
  return ScriptLineKind::Stray;
}

bool isScriptComment(std::string_view line) {
  return !line.empty() && line.front() == ';' && line.find('=') == std::string_view::npos;
}

std::string_view sectionNameOf(std::string_view line) { return line.substr(1, line.size() - 2); }

std::string_view keyOf(std::string_view line) { return line.substr(0, line.find('=')); }

SetupScript SetupScript::parse(std::string_view text) {
  SetupScript script;
  std::vector<std::string> lines = splitScriptLines(text);
  script.lineCount_ = static_cast<int>(lines.size());
  ScriptSection* current = nullptr;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    const int number = static_cast<int>(i + 1);
    switch (classifyScriptLine(line)) {
      case ScriptLineKind::Empty:
        break;
      case ScriptLineKind::Section:
        script.sections_.push_back(ScriptSection{std::string(sectionNameOf(line)), number, {}, {}});
        current = &script.sections_.back();
        break;
      case ScriptLineKind::Key:
        if (current) {
          size_t eq = line.find('=');
          current->entries.push_back(ScriptEntry{line.substr(0, eq), line.substr(eq + 1), number});
        } else {
          script.preamble_.push_back(ScriptStrayLine{line, number});
        }
        break;
      case ScriptLineKind::Stray:
        if (current)
          current->strays.push_back(ScriptStrayLine{line, number});
        else
          script.preamble_.push_back(ScriptStrayLine{line, number});
        break;
    }
  }
  script.index();
  return script;
}

SetupScript SetupScript::load(const std::string& path) { return parse(readWholeFile(path)); }

void SetupScript::index() {
  byName_.clear();
  for (size_t s = 0; s < sections_.size(); ++s) {
    auto [it, inserted] = byName_.try_emplace(asciiLower(sections_[s].name), SectionIndex{s, {}});
    if (!inserted) continue;
    const auto& entries = sections_[s].entries;
    for (size_t e = 0; e < entries.size(); ++e) it->second.firstEntry.try_emplace(asciiLower(entries[e].key), e);
  }
}

const ScriptSection* SetupScript::section(std::string_view name) const {
  auto it = byName_.find(asciiLower(name));
  return it == byName_.end() ? nullptr : &sections_[it->second.section];
}

const ScriptEntry* SetupScript::entry(std::string_view sectionName, std::string_view key) const {
  auto it = byName_.find(asciiLower(sectionName));
  if (it == byName_.end()) return nullptr;
  auto e = it->second.firstEntry.find(asciiLower(key));
  if (e == it->second.firstEntry.end()) return nullptr;
  return &sections_[it->second.section].entries[e->second];
}

std::string SetupScript::readString(std::string_view sectionName, std::string_view key,
                                    std::string_view fallback) const {
  const ScriptEntry* e = entry(sectionName, key);
  return e ? e->value : std::string(fallback);
}

int32_t SetupScript::readInteger(std::string_view sectionName, std::string_view key, int32_t fallback) const {
  const ScriptEntry* e = entry(sectionName, key);
  return e ? readInt32(e->value, fallback) : fallback;
}

bool SetupScript::readBool(std::string_view sectionName, std::string_view key, bool fallback) const {
  const ScriptEntry* e = entry(sectionName, key);
  if (!e) return fallback;
  auto v = parseInt32(e->value);
  return v ? *v != 0 : fallback;
}

Colour SetupScript::readColour(std::string_view sectionName, std::string_view key, Colour fallback) const {
  const ScriptEntry* e = entry(sectionName, key);
  if (!e) return fallback;
  return parseColour(e->value).value_or(fallback);
}

FontStyle SetupScript::readFontStyle(std::string_view sectionName, std::string_view key,
                                     std::string_view fallback, int positions) const {
  const ScriptEntry* e = entry(sectionName, key);
  return parseFontStyle(e ? std::string_view(e->value) : fallback, positions);
}

int32_t SetupScript::readRoot(std::string_view sectionName, std::string_view key, int32_t fallback) const {
  return readInteger(sectionName, key, fallback);
}

std::vector<std::string> SetupScript::keys(std::string_view sectionName) const {
  std::vector<std::string> out;
  if (const ScriptSection* s = section(sectionName)) {
    out.reserve(s->entries.size());
    for (const ScriptEntry& e : s->entries) out.push_back(e.key);
  }
  return out;
}

}  // namespace tw
