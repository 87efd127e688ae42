// Which components a setup installs, and the disk-space figures of the component page and the
// summary's free-space check.
//
// The choice is read afresh from the setup script each time the summary is reached, so going
// back and changing the type or the checks takes effect. Sizes are byte counts in decimal
// text; a text that is not a number counts as 0.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "script/setup_script.h"

namespace tw {

// The radio button checked on the setup-type page.
enum class SetupType { Typical, Minimal, Custom };

struct ComponentChoice {
  std::vector<std::string> SelComponents;  // component numbers, ascending, decimal
  std::vector<std::string> SelSizes;       // parallel: each one's Size, decimal
};

// The chosen components, read from `script`:
// - customSupported off: all components, whatever Groups and Required say;
// - Custom: component n when listChosen[n-1] is set (its list item checked or greyed);
// - Typical or Minimal: component n when the first or second character of its Groups
//   (default "000") is "1".
// `count` is the setup's component count; it is cut where readComponentList cuts it. A
// missing Files/Cn names a section that does not exist ("ERROR D3", "ERROR D4a/b/c"), so the
// component's Groups reads "000" and its Size 0.
ComponentChoice chooseComponents(const SetupScript& script, int32_t count, bool customSupported, SetupType type,
                                 const std::vector<bool>& listChosen);

// A Size text as bytes; a text that is not a number is 0.
int32_t componentSize(std::string_view text);

// The needed space: the sum of the sizes, held to the signed 32-bit range.
int32_t neededSpace(const std::vector<std::string>& sizes);

// The component page's sum over the items that are checked or greyed.
struct ChosenSpace {
  int64_t bytes = 0;
  bool any = false;  // at least one item is chosen
};
ChosenSpace chosenSpace(const std::vector<std::string>& sizes, const std::vector<bool>& chosen);

// "N MB" with N the whole mebibytes; "< 1 MB" for less than one when something is chosen.
std::string neededSpaceFigure(const ChosenSpace& space);
// "N MB"; "> 2 GB" from 2 147 483 648 bytes; "0 MB" when the query failed.
std::string freeSpaceFigure(std::optional<uint64_t> freeBytes);

// The free-space check: a failed query and 2 GB or more count as unlimited.
bool freeSpaceSuffices(std::optional<uint64_t> freeBytes, int32_t needed);

// The drive letter the free space is asked of: the destination's first character,
// upper-cased, when it is a letter.
std::optional<char> destinationDrive(std::string_view folder);

}  // namespace tw
