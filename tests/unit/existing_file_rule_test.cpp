/*
 * Checks the decision whether a package file replaces an installed one, together with the reason
 * text given for it. Versions decide when both files have one; otherwise the time stamps do, and a
 * missing package time means replace. Ties replace, so the installed file is kept only when it is
 * strictly later.
 */
#include "install/existing_file_rule.h"

#include <gtest/gtest.h>

namespace tw {
namespace {

constexpr uint64_t v(uint64_t a, uint64_t b, uint64_t c, uint64_t d) { return a << 48 | b << 32 | c << 16 | d; }
// 2026-03-07 12:00:00 and two seconds later, as DOS date-times.
constexpr uint32_t kNoon = (46u << 25) | (3u << 21) | (7u << 16) | (12u << 11);
// DOS times count seconds in steps of two, so adding 1 gives 12:00:02.
constexpr uint32_t kLater = kNoon + 1;

TEST(ExistingFileRuleTest, VersionsFirstThenTimes) {
  struct Case {
    const char* label;
    FileFacts package, installed;
    bool replace;
    const char* why;
  } cases[] = {
      {"a higher version replaces", {v(2, 0, 0, 0), kNoon}, {v(1, 9, 0, 0), kLater}, true,
       "package version 2.0.0.0, installed version 1.9.0.0"},
      {"the same version replaces", {v(1, 2, 3, 4), kNoon}, {v(1, 2, 3, 4), kLater}, true,
       "package version 1.2.3.4, installed version 1.2.3.4"},
      {"a lower version keeps, whatever the times", {v(1, 0, 0, 10), kLater}, {v(1, 0, 1, 0), kNoon}, false,
       "package version 1.0.0.10, installed version 1.0.1.0: the installed file is later"},
      {"one version only: the times", {v(3, 0, 0, 0), kNoon}, {std::nullopt, kLater}, false,
       "package file of 2026-03-07 12:00:00, installed file of 2026-03-07 12:00:02: the installed file was changed after"},
      {"the same time replaces", {std::nullopt, kNoon}, {std::nullopt, kNoon}, true,
       "package file of 2026-03-07 12:00:00, installed file of 2026-03-07 12:00:00"},
      {"a later package replaces", {std::nullopt, kLater}, {v(9, 0, 0, 0), kNoon}, true,
       "package file of 2026-03-07 12:00:02, installed file of 2026-03-07 12:00:00"},
      {"no package time replaces", {std::nullopt, 0}, {std::nullopt, kNoon}, true, "no time stamp to compare"},
  };
  for (const Case& c : cases) {
    const ExistingFileDecision d = decideExistingFile(c.package, c.installed);
    EXPECT_EQ(d.replace, c.replace) << c.label;
    EXPECT_EQ(d.why, c.why) << c.label;
  }
}

}  // namespace
}  // namespace tw
