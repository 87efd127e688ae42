/*
 * Holds an INI file as lines that each keep their own line end, so joining them gives back
 * whatever was not edited. Edits go through setValue, which finds a section by index, changes,
 * inserts or erases lines and raises changed_; save returns at once while that flag is down. An
 * index from findSection or sectionEnd holds only until the next insertion or removal.
 */
#include "script/ini_file.h"

#include "script/setup_script.h"
#include "util/file_io.h"
#include "util/text.h"

namespace tw {

namespace {
constexpr const char* kNewLineEnd = "\r\n";
}

IniFile IniFile::fromText(std::string path, std::string_view text) {
  IniFile ini;
  ini.path_ = std::move(path);
  std::vector<std::string> ends;
  std::vector<std::string> lines = splitScriptLines(text, &ends);
  ini.lines_.reserve(lines.size());
  for (size_t i = 0; i < lines.size(); ++i) ini.lines_.push_back(Line{std::move(lines[i]), std::move(ends[i])});
  return ini;
}

IniFile IniFile::load(const std::string& path, OpenMode mode) {
  if (!fileExists(path)) return fromText(path, "");
  return fromText(path, readWholeFile(path, mode));
}

std::string IniFile::text() const {
  std::string out;
  for (const Line& l : lines_) {
    out += l.text;
    out += l.end;
  }
  return out;
}

size_t IniFile::findSection(std::string_view section, size_t from) const {
  for (size_t i = from; i < lines_.size(); ++i) {
    const std::string& t = lines_[i].text;
    if (classifyScriptLine(t) == ScriptLineKind::Section && equalsIgnoreCase(sectionNameOf(t), section)) return i;
  }
  return lines_.size();
}

size_t IniFile::sectionEnd(size_t header) const {
  size_t i = header + 1;
  while (i < lines_.size() && classifyScriptLine(lines_[i].text) != ScriptLineKind::Section) ++i;
  return i;
}

void IniFile::insertLine(size_t at, std::string text) {
  // A last line without an end would run into the new one: "a=1" followed by "b=2" would read
  // "a=1b=2".
  if (at > 0 && lines_[at - 1].end.empty()) lines_[at - 1].end = kNewLineEnd;
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), Line{std::move(text), kNewLineEnd});
  changed_ = true;
}

void IniFile::setValue(std::string_view section, std::string_view key, std::string_view value) {
  if (key.empty()) {
    // The erase moves the following line to index h, so the search resumes at h; from h + 1 it
    // would miss a second section directly behind.
    for (size_t h = findSection(section, 0); h < lines_.size(); h = findSection(section, h)) {
      lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(h),
                   lines_.begin() + static_cast<std::ptrdiff_t>(sectionEnd(h)));
      changed_ = true;
    }
    return;
  }
  size_t header = findSection(section, 0);
  if (header == lines_.size()) {
    insertLine(lines_.size(), "[" + std::string(section) + "]");
    insertLine(lines_.size(), std::string(key) + "=" + std::string(value));
    return;
  }
  size_t end = sectionEnd(header);
  // Starting at the header puts the first key of an empty section right below it. With the header
  // at 4, a key at 5 and blanks at 6 and 7, the new line goes in at 6, before the blanks.
  size_t lastFilled = header;
  for (size_t i = header + 1; i < end; ++i) {
    std::string& t = lines_[i].text;
    ScriptLineKind kind = classifyScriptLine(t);
    if (kind != ScriptLineKind::Empty) lastFilled = i;
    if (kind != ScriptLineKind::Key || !equalsIgnoreCase(keyOf(t), key)) continue;
    // Keeps the key's spelling from the file, not the caller's.
    std::string replaced = std::string(keyOf(t)) + "=" + std::string(value);
    if (replaced != t) {
      t = std::move(replaced);
      changed_ = true;
    }
    return;
  }
  insertLine(lastFilled + 1, std::string(key) + "=" + std::string(value));
}

std::string IniFile::siblingPathOf(const std::string& path) { return path + ".tw-new"; }

void IniFile::save() {
  if (!changed_) return;
  const std::string sibling = siblingPathOf(path_);
  try {
    File f = File::open(sibling, OpenMode::Replace);
    f.write(text());
    // Closed before the rename and inside the try, so an IoError here also leaves path_ untouched.
    f.close();
  } catch (const IoError& e) {
    removeNotFollowing(sibling);
    throw IoError(e.kind(), path_, "cannot write " + path_ + ": " + e.what(), e.systemCode());
  }
  if (!renameReplacing(sibling, path_)) {
    removeNotFollowing(sibling);
    throw IoError(IoErrorKind::Failed, path_, "cannot replace " + path_);
  }
  changed_ = false;
}

}  // namespace tw
