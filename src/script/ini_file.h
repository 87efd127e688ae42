// The INI writer used for the INI phase and for Wininit.ini: loads a whole file, sets keys in
// memory and writes the file back only when something changed. Lines are read by the same
// rule as the setup script (setup_script.h); every line the writer does not change is written
// back byte for byte, line end included.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "util/file_io.h"

namespace tw {

class IniFile {
 public:
  // Loads the file when it exists; a missing file starts empty and is created by save().
  // Throws IoError when an existing file cannot be read.
  // mode: Read, or ReadOwn where the name may be another user's link (it is then not followed).
  static IniFile load(const std::string& path, OpenMode mode = OpenMode::Read);
  static IniFile fromText(std::string path, std::string_view text);

  // Replaces the value of the first line of `key` in the first section of that name (names
  // and keys ignore ASCII case), or adds "key=value" after the section's last non-empty line,
  // or adds the section and the key at the end of the file. An empty key removes every
  // section of that name, its lines included.
  void setValue(std::string_view section, std::string_view key, std::string_view value);

  bool changed() const { return changed_; }
  const std::string& path() const { return path_; }
  std::string text() const;

  // When something changed: writes the whole text to a sibling file and renames that over
  // the file, so the file holds either its old or its new content, never a part. Throws
  // IoError naming the file; the old file is then left as it was and the sibling removed.
  void save();

  // The sibling that save() writes first.
  static std::string siblingPathOf(const std::string& path);

 private:
  struct Line {
    std::string text;
    std::string end;  // "\r\n", "\r", "\n", or "" for a last line without one
  };
  size_t findSection(std::string_view section, size_t from) const;
  size_t sectionEnd(size_t header) const;  // index of the next header or lines_.size()
  void insertLine(size_t at, std::string text);

  std::string path_;
  std::vector<Line> lines_;
  bool changed_ = false;
};

}  // namespace tw
