// Any bytes read as some script; lookups agree with the sections and keys the reader lists;
// the settings and the check report come out of any script, one text per line.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "script/file_entry_key.h"
#include "script/script_check.h"
#include "script/setup_script.h"
#include "script/setup_settings.h"
#include "util/text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tw;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  SetupScript script = SetupScript::parse(text);
  for (const ScriptSection& s : script.sections()) {
    const ScriptSection* first = script.section(s.name);
    // Sections may repeat, also in another letter case. The lookup must give the earliest, so for
    // a repeated section first is a different object with a smaller line.
    if (!first || first->line > s.line || !equalsIgnoreCase(first->name, s.name)) std::abort();
    for (const ScriptEntry& e : s.entries) {
      if (e.key.find('=') != std::string::npos) std::abort();
      if (e.key.find_first_of("\r\n") != std::string::npos || e.value.find_first_of("\r\n") != std::string::npos)
        std::abort();
      const ScriptEntry* found = script.entry(s.name, e.key);
      // Checked only when s is the section the lookup by name gives, since keys of a later repeat
      // need not be found. A key repeated inside the section resolves to its earliest line, hence
      // the comparison of lines.
      if (first == &s && (!found || found->line > e.line || !equalsIgnoreCase(found->key, e.key))) std::abort();
      (void)script.readInteger(s.name, e.key, 0);
      (void)script.readColour(s.name, e.key, 0);
      (void)script.readFontStyle(s.name, e.key, "0000");
      (void)splitFileEntryKey(e.key);
      (void)parseFileEntryFlags(e.value);
    }
    // For a repeated section the keys listed are still those of the first one, so the count is
    // compared with first and not with s.
    if (script.keys(s.name).size() != first->entries.size()) std::abort();
  }
  SetupSettings settings = SetupSettings::read(script, NoRegistry(), "C:\\");
  if (settings.components.items.size() != settings.components.CpsSizes.size()) std::abort();
  CheckReport report = checkScript(script);
  for (const CheckWarning& w : report.warnings)
    if (w.line < 0 || w.line > script.lineCount()) std::abort();
  for (const std::string& line : report.lines)
    if (line.find_first_of("\r\n") != std::string::npos) std::abort();
  return 0;
}
