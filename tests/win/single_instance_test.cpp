// The per-machine setup mutex, seen from other threads and from another process.
#include "util/single_instance_win32.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>

namespace tw {
namespace {

// A name of this run's own, so setups started by other tests never meet it.
std::string testMutexName() { return "Tidewright.Test.SingleInstance." + std::to_string(GetCurrentProcessId()); }

bool acquiredOnAnotherThread(const std::string& name) {
  bool acquired = false;
  std::thread([&] { acquired = SingleInstance(name).acquired(); }).join();
  return acquired;
}

// Runs this test program again as the child case below; its exit code tells what it saw:
// 2 it took the mutex, 3 it found it taken.
DWORD childProbe(const std::string& name) {
  char self[MAX_PATH];
  GetModuleFileNameA(nullptr, self, MAX_PATH);
  SetEnvironmentVariableA("TW_SINGLE_INSTANCE_PROBE", name.c_str());
  std::string command = "\"" + std::string(self) + "\" --gtest_filter=SingleInstanceTest.ChildProbe";
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  BOOL started = CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi);
  SetEnvironmentVariableA("TW_SINGLE_INSTANCE_PROBE", nullptr);
  if (!started) return 0;
  WaitForSingleObject(pi.hProcess, 60000);
  DWORD code = 0;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return code;
}

TEST(SingleInstanceTest, ChildProbe) {
  const char* name = std::getenv("TW_SINGLE_INSTANCE_PROBE");
  if (!name) GTEST_SKIP() << "run by the other cases as a second process";
  std::_Exit(SingleInstance(name).acquired() ? 2 : 3);
}

TEST(SingleInstanceTest, ASecondHolderFindsItTakenUntilReleased) {
  const std::string name = testMutexName();
  {
    SingleInstance first(name);
    ASSERT_TRUE(first.acquired());
    EXPECT_FALSE(acquiredOnAnotherThread(name));
    EXPECT_EQ(childProbe(name), 3u) << "another process sees it taken";
  }
  EXPECT_TRUE(acquiredOnAnotherThread(name));
  EXPECT_EQ(childProbe(name), 2u) << "free again once released";
}

TEST(SingleInstanceTest, AMutexLeftByADeadHolderIsFree) {
  const std::string name = testMutexName() + ".abandoned";
  // A thread takes it and ends without releasing; this thread keeps a handle open, so the mutex
  // lives on, abandoned.
  HANDLE kept = CreateMutexA(nullptr, FALSE, ("Global\\" + name).c_str());
  ASSERT_NE(kept, nullptr);
  std::thread([&] { ASSERT_EQ(WaitForSingleObject(kept, 0), WAIT_OBJECT_0); }).join();
  EXPECT_TRUE(SingleInstance(name).acquired());
  CloseHandle(kept);
}

}  // namespace
}  // namespace tw
