#include "install/uninstall_registration.h"

#include <gtest/gtest.h>

namespace tw {
namespace {

// Both folders may come with or without a trailing backslash, and the result has exactly one at
// each joint.
TEST(UninstallRegistrationTest, TheCommandLineQuotesOnlyTheLog) {
  EXPECT_EQ(uninstallCommandLine("C:\\WINDOWS\\", "C:\\Program Files\\MyApp", "uninstall.uni"),
            "C:\\WINDOWS\\unmarlowen.exe \"C:\\Program Files\\MyApp\\uninstall.uni\"");
  EXPECT_EQ(uninstallCommandLine("C:\\WINDOWS", "D:\\App\\", "logs\\setup.log"),
            "C:\\WINDOWS\\unmarlowen.exe \"D:\\App\\logs\\setup.log\"");
}

// An appname that is empty or only backslashes would leave the path at the uninstall list's own
// key, so no key is returned.
TEST(UninstallRegistrationTest, TheKeyIsNeverTheListItself) {
  EXPECT_EQ(uninstallRegistrationKey("MyApp"), "software\\microsoft\\windows\\currentversion\\uninstall\\MyApp");
  EXPECT_FALSE(uninstallRegistrationKey(""));
  EXPECT_FALSE(uninstallRegistrationKey("\\"));
  EXPECT_FALSE(uninstallRegistrationKey("\\\\"));
}

// Numbers get a # in front, so a number 1 and a text "1" do not compare equal.
std::string describe(const std::vector<UninstallRegistryValue>& values) {
  std::string out;
  for (const auto& v : values) out += v.name + "=" + (v.isNumber ? "#" + std::to_string(v.number) : v.text) + "\n";
  return out;
}

TEST(UninstallRegistrationTest, EveryValueInItsOrder) {
  UninstallRegistrationInput in;
  in.appname = "Hello";
  in.displayName = "Hello 1.0";
  in.windowsFolder = "C:\\windows\\";
  in.destinationFolder = "C:\\Program Files\\Hello\\";
  in.undoFileName = "uninstall.uni";
  in.version = "1.0.0";
  in.publisher = "Acme";
  in.installedBytes = 2049;
  in.displayIcon = "c:\\program files\\hello\\hello.exe";
  in.installDate = installDateText(2026, 3, 7);
  EXPECT_EQ(describe(uninstallRegistrationValues(in)),
            "DisplayName=Hello 1.0\n"
            "UninstallString=C:\\windows\\unmarlowen.exe \"C:\\Program Files\\Hello\\uninstall.uni\"\n"
            "DisplayVersion=1.0.0\n"
            "Publisher=Acme\n"
            "InstallLocation=C:\\Program Files\\Hello\n"
            "EstimatedSize=#3\n"
            "InstallDate=20260307\n"
            "DisplayIcon=c:\\program files\\hello\\hello.exe\n"
            "NoModify=#1\n"
            "NoRepair=#1\n"
            "QuietUninstallString=C:\\windows\\unmarlowen.exe \"C:\\Program Files\\Hello\\uninstall.uni\" /S\n");
  in.logHash = std::string(64, 'a');
  EXPECT_EQ(uninstallRegistrationValues(in).back().name, "UninstallLogHash");
  EXPECT_EQ(uninstallRegistrationValues(in).back().text, in.logHash);
}

TEST(UninstallRegistrationTest, WhatTheScriptDoesNotNameIsLeftOut) {
  UninstallRegistrationInput in;
  in.displayName = "Tool";
  in.windowsFolder = "C:\\windows\\";
  in.destinationFolder = "D:\\";
  in.undoFileName = "uninstall.uni";
  EXPECT_EQ(describe(uninstallRegistrationValues(in)),
            "DisplayName=Tool\n"
            "UninstallString=C:\\windows\\unmarlowen.exe \"D:\\uninstall.uni\"\n"
            "InstallLocation=D:\\\n"
            "EstimatedSize=#0\n"
            "NoModify=#1\n"
            "NoRepair=#1\n"
            "QuietUninstallString=C:\\windows\\unmarlowen.exe \"D:\\uninstall.uni\" /S\n");
  in.installedBytes = 1024;
  // Index 3 is EstimatedSize in this shorter list. An exact 1024 bytes give 1, not 2.
  EXPECT_EQ(uninstallRegistrationValues(in)[3].number, 1u);
  // 2^50 bytes are 2^40 units, too many for 32 bits. The value must stop at the maximum, as
  // cutting off the high bits would leave 0.
  in.installedBytes = uint64_t{1} << 50;
  EXPECT_EQ(uninstallRegistrationValues(in)[3].number, 0xFFFFFFFFu);
}

TEST(UninstallRegistrationTest, TheLogOfAnEntrysCommandLine) {
  EXPECT_EQ(logPathOfCommandLine("C:\\windows\\unmarlowen.exe \"C:\\Program Files\\Hello\\uninstall.uni\""),
            "C:\\Program Files\\Hello\\uninstall.uni");
  EXPECT_EQ(logPathOfCommandLine("\"D:\\u.uni\" /S"), "D:\\u.uni");
  for (const char* none : {"C:\\windows\\unmarlowen.exe", "x \"\"", "x \"C:\\open"}) EXPECT_FALSE(logPathOfCommandLine(none)) << none;
}

TEST(UninstallRegistrationTest, VersionsCompareAsDottedNumbers) {
  struct Case {
    const char* a;
    const char* b;
    std::optional<int> order;
  } cases[] = {
      {"1.0.0", "1.0.0", 0},  {"2", "2.0.0", 0},    {"1.9", "1.10", -1}, {"1.10", "1.9", 1},
      {"0.9.9", "1.0", -1},   {"10.0", "9.99", 1},  {"1.0.1", "1.0", 1}, {"007", "7", 0},
      {"", "1.0", {}},        {"1.0", "", {}},      {"1.0b", "1.0", {}}, {"1..0", "1.0", {}},
      {"1.0.", "1.0", {}},    {"1234567890", "1", {}},
  };
  for (const Case& c : cases) {
    std::optional<int> got = compareDottedVersions(c.a, c.b);
    if (got) *got = *got < 0 ? -1 : *got > 0 ? 1 : 0;
    EXPECT_EQ(got, c.order) << c.a << " against " << c.b;
  }
}

}  // namespace
}  // namespace tw
