#include "script/file_entry_key.h"

#include <vector>

namespace tw {

// Grammar of a key:  blanks field blanks "," blanks field blanks
//                    field = '"' *(any byte but '"' | '""') '"'
// Recovery: none; anything else gives no result, and the caller reports or skips the entry.
std::optional<FileEntryKey> splitFileEntryKey(std::string_view key) {
  std::vector<std::string> fields;
  size_t i = 0;
  const size_t n = key.size();
  for (;;) {
    while (i < n && key[i] == ' ') ++i;
    if (i == n || key[i] != '"') return std::nullopt;  // every field is quoted
    ++i;
    std::string field;
    for (;;) {
      if (i == n) return std::nullopt;  // no closing quote
      if (key[i] == '"') {
        if (i + 1 < n && key[i + 1] == '"') {
          field += '"';
          i += 2;
          continue;
        }
        ++i;
        break;
      }
      field += key[i++];
    }
    fields.push_back(std::move(field));
    while (i < n && key[i] == ' ') ++i;
    if (i == n) break;
    if (key[i] != ',') return std::nullopt;
    ++i;
    if (fields.size() == 2) return std::nullopt;  // a third field
  }
  if (fields.size() != 2) return std::nullopt;
  return FileEntryKey{std::move(fields[0]), std::move(fields[1])};
}

FileEntryFlags parseFileEntryFlags(std::string_view value) {
  bool digits = !value.empty();
  for (char c : value)
    if (c < '0' || c > '9') digits = false;
  std::string_view v = digits ? value : std::string_view("1000");
  auto at = [&](size_t position) { return position <= v.size() ? v[position - 1] : '\0'; };
  FileEntryFlags f;
  f.logged = at(1) != '0';
  f.backup = at(2) == '1';
  f.selfRegister = at(3) == '1';
  f.folder = at(4) == '1';
  return f;
}

}  // namespace tw
