// A project from `twpack new`, built as it stands by twpack.exe (with the runtime and the
// uninstaller beside it), installed without a window and removed by its entry's quiet command.
#include <windows.h>

#include <gtest/gtest.h>

#include "unattended_fixture.h"
#include "util/file_io.h"
#include "util/registry_win32.h"
#include "util/text.h"

namespace tw::test {
namespace {

constexpr char kFreshKey[] = "Software\\Fresh Start";
constexpr char kFreshEntry[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Fresh Start";

// Runs twpack.exe with the arguments; its exit code.
DWORD twpack(const std::vector<std::string>& args) {
  SetupProcess p(hostPath(TW_TWPACK_EXE), args, "");
  if (!p.waitForExit(120000)) {
    ADD_FAILURE() << "twpack " << args[0] << " did not end";
    p.kill();
    return ~0u;
  }
  return p.exitCode();
}

class NewProject : public UnattendedFixture {
 protected:
  void TearDown() override {
    RegDeleteTreeA(HKEY_CURRENT_USER, kFreshKey);
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, kFreshEntry);
    removeFolderTree(programs + "Fresh Start");
    UnattendedFixture::TearDown();
  }
};

TEST_F(NewProject, BuildsAtOnceAndInstallsAndUninstallsWithoutAWindow) {
  const std::string project = work / "Fresh Start";
  ASSERT_EQ(twpack({"new", project}), 0u);
  const std::string exe = pkg + "Fresh Start-setup.exe";
  ASSERT_EQ(twpack({"build", project + "\\setup.mtw", "-o", exe, "-q"}), 0u);

  const std::string app = work / "Fresh App";
  EXPECT_EQ(run(exe, "/VERYSILENT /DIR=" + inQuotes(app) + " /LOG=" + inQuotes(logFile)), kInstalled)
      << describe(readLog(logFile));
  // The typical type: the program and the documents, the registry value and the shortcut.
  const std::vector<std::string> files = {app + "\\program.txt", app + "\\Docs\\readme.txt", app + "\\Docs\\license.txt"};
  for (const std::string& f : files) {
    ASSERT_TRUE(fileExists(f)) << f;
    EXPECT_EQ(readWholeFile(f), readWholeFile(project + f.substr(f.find_last_of('\\')))) << f;
  }
  EXPECT_EQ(win32::readRegistryString(HKEY_CURRENT_USER, kFreshKey, "InstallPath").value_or(""), app);
  const std::string shortcut = programs + "Fresh Start\\Fresh Start.lnk";
  EXPECT_TRUE(fileExists(shortcut)) << shortcut;
  EXPECT_EQ(win32::readRegistryString(HKEY_LOCAL_MACHINE, kFreshEntry, "DisplayName").value_or(""), "Fresh Start");

  const std::string quiet = win32::readRegistryString(HKEY_LOCAL_MACHINE, kFreshEntry, "QuietUninstallString").value_or("");
  const size_t blank = quiet.find(' ');
  ASSERT_NE(blank, std::string::npos) << quiet;
  EXPECT_EQ(run(quiet.substr(0, blank), quiet.substr(blank + 1)), 0u) << quiet;
  for (const std::string& f : files) EXPECT_FALSE(pathExists(f)) << f;
  EXPECT_FALSE(pathExists(shortcut));
  EXPECT_FALSE(pathExists(app + "\\uninstall.uni"));
  EXPECT_FALSE(win32::readRegistryString(HKEY_CURRENT_USER, kFreshKey, "InstallPath"));
  EXPECT_FALSE(win32::readRegistryString(HKEY_LOCAL_MACHINE, kFreshEntry, "DisplayName"));
}

}  // namespace
}  // namespace tw::test
