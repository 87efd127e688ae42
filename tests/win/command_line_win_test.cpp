// The command-line splitter against the C runtime the program is linked with: a child process
// started with each line reports the arguments the runtime gave it.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "support/temp_folder.h"

namespace tw {
namespace {

const char kReportVariable[] = "TW_COMMAND_LINE_REPORT";

// The child: writes each argument after the program, one per line, with its length first.
TEST(CommandLineWinTest, ChildReport) {
  const char* report = std::getenv(kReportVariable);
  if (!report) GTEST_SKIP() << "run by the other case as a child process";
  std::string text;
  for (int i = 1; i < __argc; ++i) text += std::to_string(std::strlen(__argv[i])) + ":" + __argv[i] + "\n";
  test::writeFile(report, text);
  std::_Exit(0);
}

std::vector<std::string> runtimeArguments(const std::string& arguments, const std::string& report) {
  char self[MAX_PATH];
  GetModuleFileNameA(nullptr, self, MAX_PATH);
  // The filter comes first, so an open quote in the line cannot take it in; gtest passes over
  // the arguments that follow.
  std::string command = "\"" + std::string(self) + "\" --gtest_filter=CommandLineWinTest.ChildReport " + arguments;
  SetEnvironmentVariableA(kReportVariable, report.c_str());
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  BOOL started = CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi);
  SetEnvironmentVariableA(kReportVariable, nullptr);
  if (!started) return {"(not started)"};
  WaitForSingleObject(pi.hProcess, 60000);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  std::vector<std::string> args;
  std::string text = test::readFile(report);
  for (size_t pos = 0; pos < text.size();) {
    size_t colon = text.find(':', pos);
    size_t n = std::stoul(text.substr(pos, colon - pos));
    args.push_back(text.substr(colon + 1, n));
    pos = colon + 1 + n + 1;
  }
  if (args.empty() || args[0] != "--gtest_filter=CommandLineWinTest.ChildReport") return {"(no report)"};
  args.erase(args.begin());
  return args;
}

TEST(CommandLineWinTest, TheSplitterAgreesWithTheRuntime) {
  test::TempFolder temp;
  const char* lines[] = {
      "/VERYSILENT /DIR=\"C:\\Program Files\\Hello\" /LOG=\"C:\\t\\a b.log\"",
      "\"/DIR=C:\\My App\" /NAME=Ann",
      "a\\\\b c\\d",
      "a\\\"b",
      "a\\\\\"b c\"",
      "a\\\\\\\"b",
      "\"C:\\x\\\\\" y",
      "/DIR=\"C:\\x\\\" /SILENT",
      "\"\" x",
      "s\t t",
      "a\"b\"\" c d",
  };
  int n = 0;
  for (const char* line : lines) {
    std::vector<std::string> split = splitCommandLine(std::string("setup.exe ") + line);
    split.erase(split.begin());
    EXPECT_EQ(split, runtimeArguments(line, temp / ("report" + std::to_string(++n) + ".txt"))) << line;
  }
}

}  // namespace
}  // namespace tw
