// The packaged copy of the setup script: the author's bytes with each component's Size set to
// the total of the files twpack packed for it. The author's file is never changed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "script/setup_script.h"

namespace tw::twpack {

struct ComponentSize {
  std::string section;  // the component's section name
  uint64_t size = 0;    // uncompressed bytes of its files
};

// Returns text with the first Size line of the first section of each name replaced by
// "Size=<size>" (the key keeps its spelling), or such a line added after the section's last
// key line. Every other byte stays as it was, line ends included. For each Size whose value
// differed, a warning naming the line is added, prefixed with scriptName.
std::string scriptWithSizes(std::string_view text, const SetupScript& script, const std::vector<ComponentSize>& sizes,
                            const std::string& scriptName, std::vector<std::string>& warnings);

}  // namespace tw::twpack
