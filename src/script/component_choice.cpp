/*
 * Picks the components to install into two parallel text lists, and reduces size texts to totals
 * and display figures. chooseComponents looks up a section name under Files for a component, then
 * reads Groups and Size from the section so named. neededSpace and chosenSpace both parse through
 * componentSize, but the first returns a clamped 32-bit sum and the second keeps 64 bits for
 * neededSpaceFigure. Nothing is remembered between calls.
 */
#include "script/component_choice.h"

#include <limits>

#include "script/setup_settings.h"
#include "util/text.h"

namespace tw {

namespace {

constexpr int64_t kMebibyte = 1048576;
constexpr uint64_t kUnlimited = 2147483648u;  // from here on the free space is "> 2 GB"

std::string componentKey(int32_t n) { return "C" + std::to_string(n); }

}  // namespace

ComponentChoice chooseComponents(const SetupScript& script, int32_t count, bool customSupported, SetupType type,
                                 const std::vector<bool>& listChosen) {
  ComponentChoice choice;
  const int32_t last = listedComponentCount(script, count);
  auto choose = [&](int32_t n, const char* missing) {
    std::string section = script.readString("Files", componentKey(n), missing);
    choice.SelComponents.push_back(toDecimal(n));
    choice.SelSizes.push_back(toDecimal(script.readInteger(section, "Size", 0)));
  };
  for (int32_t n = 1; n <= last; ++n) {
    if (!customSupported) {
      choose(n, "ERROR D4c");
    } else if (type == SetupType::Custom) {
      // The bound is tested first because listChosen may be shorter than the component list;
      // components beyond its end count as not chosen.
      if (static_cast<size_t>(n - 1) < listChosen.size() && listChosen[n - 1]) choose(n, "ERROR D4b");
    } else {
      const size_t position = type == SetupType::Typical ? 0 : 1;
      // With Groups "01" a Typical setup reads '0' and skips the component, while Minimal reads
      // '1' and takes it. A text of one character never selects for Minimal.
      std::string groups = script.readString(script.readString("Files", componentKey(n), "ERROR D3"), "Groups", "000");
      if (groups.size() > position && groups[position] == '1') choose(n, "ERROR D4a");
    }
  }
  return choice;
}

int32_t componentSize(std::string_view text) { return readInt32(text, 0); }

int32_t neededSpace(const std::vector<std::string>& sizes) {
  int64_t sum = 0;
  for (const std::string& s : sizes) {
    sum += componentSize(s);
    // Held inside the 32-bit range at every step, so no count of entries can overflow it.
    if (sum > std::numeric_limits<int32_t>::max()) sum = std::numeric_limits<int32_t>::max();
    if (sum < std::numeric_limits<int32_t>::min()) sum = std::numeric_limits<int32_t>::min();
  }
  return static_cast<int32_t>(sum);
}

ChosenSpace chosenSpace(const std::vector<std::string>& sizes, const std::vector<bool>& chosen) {
  ChosenSpace space;
  for (size_t i = 0; i < sizes.size() && i < chosen.size(); ++i) {
    if (!chosen[i]) continue;
    space.bytes += componentSize(sizes[i]);
    space.any = true;
  }
  return space;
}

std::string neededSpaceFigure(const ChosenSpace& space) {
  // The division drops the remainder, so 1572864 bytes give "1 MB". A whole of 0 is ambiguous,
  // hence the flag: 1048575 chosen bytes, or a chosen item of size 0, give "< 1 MB", and no choice
  // gives "0 MB".
  int64_t whole = space.bytes / kMebibyte;
  if (whole == 0 && space.any) return "< 1 MB";
  return toDecimal(whole) + " MB";
}

std::string freeSpaceFigure(std::optional<uint64_t> freeBytes) {
  if (!freeBytes) return "0 MB";
  if (*freeBytes >= kUnlimited) return "> 2 GB";
  return toDecimal(static_cast<int64_t>(*freeBytes / kMebibyte)) + " MB";
}

bool freeSpaceSuffices(std::optional<uint64_t> freeBytes, int32_t needed) {
  // Values from 2147483648 up leave here, so the cast below always fits and the comparison is
  // signed. Equal amounts suffice.
  if (!freeBytes || *freeBytes >= kUnlimited) return true;
  return static_cast<int64_t>(*freeBytes) >= needed;
}

std::optional<char> destinationDrive(std::string_view folder) {
  if (folder.empty()) return std::nullopt;
  char c = folder[0];
  // Only ASCII letters pass: "d:\app" gives 'D', while a path starting with a backslash gives no
  // drive.
  if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  if (c < 'A' || c > 'Z') return std::nullopt;
  return c;
}

}  // namespace tw
