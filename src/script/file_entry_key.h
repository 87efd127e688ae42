// The key of a file entry in a component section: two double-quoted fields separated by a
// comma, the target pattern and the path of the file on the authoring machine:
//
//   "%componentdir%\bin\app.exe", "C:\Build\MyApp\bin\app.exe"=1000
//
// Outside the quotes blanks are ignored and the comma ends a field; inside them every byte
// counts and "" stands for one double quote. Any other byte outside the quotes, a missing
// closing quote, a field that is not quoted, or a count other than two fields makes the key
// invalid.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tw {

struct FileEntryKey {
  std::string target;  // first field: the target pattern, also the data-archive entry name
  std::string source;  // second field: the file on the authoring machine
};

std::optional<FileEntryKey> splitFileEntryKey(std::string_view key);

// The flag digits of a file entry's value: empty or anything but the digits 0-9 reads as
// "1000". Position 1 "0": not logged; 2 "1": backup; 3 "1": register; 4 "1": a folder.
struct FileEntryFlags {
  bool logged = true;
  bool backup = false;
  bool selfRegister = false;
  bool folder = false;
};
FileEntryFlags parseFileEntryFlags(std::string_view value);

}  // namespace tw
