// The packaged script for any script text: every component's Size reads back as the size
// given, the line count grows by the lines added, and no other line changes.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "build_script_sizes.h"
#include "script/setup_script.h"
#include "util/text.h"

using namespace tw;
using namespace tw::twpack;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const SetupScript script = SetupScript::parse(text);
  std::vector<ComponentSize> sizes;
  for (size_t i = 0; i < script.sections().size() && sizes.size() < 4; ++i)
    sizes.push_back({script.sections()[i].name, 1000u * (i + 1) + size});
  std::vector<std::string> warnings;
  const std::string out = scriptWithSizes(text, script, sizes, "f.mtw", warnings);
  const SetupScript after = SetupScript::parse(out);

  size_t added = 0;
  std::vector<const ScriptSection*> seen;
  for (const ComponentSize& c : sizes) {
    const ScriptSection* section = script.section(c.section);
    bool repeat = false;
    for (const ScriptSection* s : seen) repeat = repeat || s == section;
    if (repeat) continue;
    seen.push_back(section);
    if (!script.entry(c.section, "Size")) ++added;
    // Two components that name one section (in another letter case) get the first size.
    size_t expected = c.size;
    for (const ComponentSize& first : sizes)
      if (equalsIgnoreCase(first.section, c.section)) {
        expected = first.size;
        break;
      }
    const ScriptEntry* e = after.entry(c.section, "Size");
    if (!e || e->value != std::to_string(expected)) abort();
  }
  if (splitScriptLines(out).size() != splitScriptLines(text).size() + added) abort();
  return 0;
}
