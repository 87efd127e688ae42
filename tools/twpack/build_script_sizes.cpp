/*
 * Writes a copy of the script text with Size lines replaced or added. The first loop only plans,
 * filing edits under line numbers of the original text, and the second copies the lines and
 * applies them. The script must have been parsed from this same text, or the numbers would point
 * at other lines.
 */
#include "build_script_sizes.h"

#include <algorithm>
#include <limits>
#include <map>

#include "build_error.h"
#include "util/text.h"

namespace tw::twpack {

std::string scriptWithSizes(std::string_view text, const SetupScript& script, const std::vector<ComponentSize>& sizes,
                            const std::string& scriptName, std::vector<std::string>& warnings) {
  std::vector<std::string> ends;
  std::vector<std::string> lines = splitScriptLines(text, &ends);
  // Used for lines added after a last line that has no end: the first line end found in the text,
  // or CRLF if there is none.
  std::string eol = "\r\n";
  for (const std::string& e : ends)
    if (!e.empty()) {
      eol = e;
      break;
    }

  std::map<int, std::string> replaced;                  // line number -> new text
  std::map<int, std::vector<std::string>> insertAfter;  // line number -> lines to add behind it
  std::vector<const ScriptSection*> done;
  for (const ComponentSize& c : sizes) {
    const ScriptSection* section = script.section(c.section);
    // Components can share a section. It is edited once, with the first size listed for it.
    if (!section || std::find(done.begin(), done.end(), section) != done.end()) continue;
    done.push_back(section);
    const std::string value = std::to_string(c.size);
    // 2147483647 passes and 2147483648 is warned about; the full value is written either way.
    if (c.size > static_cast<uint64_t>(std::numeric_limits<int32_t>::max()))
      warnings.push_back(atLine(scriptName, section->line,
                                "[" + c.section + "] holds " + value + " bytes; the runtime reads sizes of 2 GiB and more as 0"));
    const ScriptEntry* size = script.entry(section->name, "Size");
    if (size) {
      if (size->value != value)
        warnings.push_back(atLine(scriptName, size->line,
                                  "[" + c.section + "] Size=" + size->value + " differs from the " + value +
                                      " bytes of its files; the package carries Size=" + value));
      replaced[size->line] = size->key + "=" + value;
    } else {
      int last = section->line;
      for (const ScriptEntry& e : section->entries) last = std::max(last, e.line);
      for (const ScriptStrayLine& s : section->strays) last = std::max(last, s.line);
      insertAfter[last].push_back("Size=" + value);
    }
  }

  std::string out;
  out.reserve(text.size() + 64);
  for (size_t i = 0; i < lines.size(); ++i) {
    const int number = static_cast<int>(i + 1);
    auto r = replaced.find(number);
    out += r != replaced.end() ? r->second : lines[i];
    auto add = insertAfter.find(number);
    if (add == insertAfter.end()) {
      out += ends[i];
      continue;
    }
    // The added lines end as the line before them did, so the line after them splits off as
    // before. The last line may have had no line end; the added lines then keep that shape.
    const bool lastWithoutEnd = ends[i].empty();
    // If the text ends in "C" with no line end, the result is "C", eol, "Size=5", again with no
    // line end.
    const std::string& end = lastWithoutEnd ? eol : ends[i];
    out += end;
    for (size_t k = 0; k < add->second.size(); ++k) {
      out += add->second[k];
      if (!(lastWithoutEnd && k + 1 == add->second.size())) out += end;
    }
  }
  return out;
}

}  // namespace tw::twpack
