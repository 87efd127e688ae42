// What `twpack check` reports: every setting as the runtime reads it, the component list,
// the language lines in use, and warnings about lines the runtime will read differently from
// what their author probably meant.
#pragma once

#include <string>
#include <vector>

#include "script/language_table.h"
#include "script/setup_script.h"

namespace tw {

struct CheckWarning {
  int line = 0;  // 1-based line of the file the warning is about
  std::string text;
};

struct CheckReport {
  std::vector<std::string> lines;  // "Section/Key=value", component lines, language lines
  std::vector<CheckWarning> warnings;
};

// Stands for the program's current folder, which only the running setup knows.
extern const char* const kCurrentFolderPlaceholder;

CheckReport checkScript(const SetupScript& script);

// Every key checkScript knows, with the section it belongs in: the section's name as written
// in a script, "Reg<n>", "ini<n>", "env<n>" or "sm<n>" for the numbered entry sections,
// "<component>" for a component section; in Files, "C<n>" stands for C1, C2, ... File entries
// are not keys of this list.
struct KnownScriptKey {
  std::string section;
  std::string key;
};
std::vector<KnownScriptKey> knownScriptKeys();
CheckReport checkLanguage(const LanguageTable& table);

// Control bytes other than tab shown as <CR>, <LF> or <0xNN>, so one text stays one line.
std::string printable(const std::string& text);

}  // namespace tw
