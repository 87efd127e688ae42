// The example product's package, built by twpack.exe from examples/hello, installed through
// every page of its wizard to Finish: afterwards every file, registry key and value, INI entry,
// environment variable and shortcut its script names is on the system, the uninstall log lists
// them in their forms and order, the product is in the list of installed programs, and Finish
// has launched it.
#include <windows.h>
#include <objbase.h>

#include <gtest/gtest.h>

#include "hello_walk.h"
#include "script/path_variables_win32.h"
#include "setup_fixture.h"
#include "support/temp_folder.h"
#include "util/environment_win32.h"
#include "util/file_io.h"
#include "util/registry_win32.h"
#include "util/sha256.h"
#include "util/shortcut_win32.h"
#include "util/text.h"

namespace tw::test {
namespace {

// Used under both HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE, since the script writes to each.
constexpr char kHelloKey[] = "Software\\Tidewright\\Hello";
constexpr char kUninstallEntry[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Hello";
constexpr char kGroup[] = "Tidewright Hello";

// Splits at CR LF only. A last line without its line end is kept but marked, so "a\r\nb" gives "a"
// and "b<no line end>" and cannot pass for a complete log.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
    out.push_back(text.substr(start, end - start));
  if (start < text.size()) out.push_back(text.substr(start) + "<no line end>");
  return out;
}

// Matches by class alone, whatever the title or process; the test uses imageOf to check which
// program the window belongs to.
HWND findHelloWindow() { return FindWindowA("TidewrightHelloWindow", nullptr); }

// Full path of the program that owns the window, or empty if its process cannot be opened or
// queried. n goes in as the buffer size and comes back as the path's length.
std::string imageOf(HWND window) {
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  HANDLE p = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (!p) return "";
  char path[MAX_PATH];
  DWORD n = MAX_PATH;
  std::string image = QueryFullProcessImageNameA(p, 0, path, &n) ? std::string(path, n) : "";
  CloseHandle(p);
  return image;
}

class HelloInstallTest : public SetupFixture {
 protected:
  void SetUp() override {
    SetupFixture::SetUp();
    programs = Win32PathVariables::shellFolder("Programs");
    desktop = Win32PathVariables::shellFolder("Desktop");
    // An empty folder would turn the paths below into relative ones, and cleanUp would then delete
    // in the working folder.
    ASSERT_FALSE(programs.empty());
    ASSERT_FALSE(desktop.empty());
    // Joined without a separator, as is desktop + "Hello.lnk", so both shell folders have to end
    // in a backslash.
    group = programs + kGroup;
    // Removes what an earlier, interrupted run may have left, so that the checks see only this
    // run's work.
    cleanUp();
  }
  void TearDown() override {
    // Hello is a process of its own, which killing the setup does not end; left open, it could
    // keep hello.exe in use.
    if (HWND hello = findHelloWindow()) PostMessageA(hello, WM_CLOSE, 0, 0);
    if (process) process->kill();
    cleanUp();
  }
  // Runs before and after the test. Results are ignored because these things are often absent. The
  // parent key Software\Tidewright is left alone, which is why the test has to look whether it
  // exists.
  void cleanUp() {
    RegDeleteTreeA(HKEY_CURRENT_USER, kHelloKey);
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, kHelloKey);
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, kUninstallEntry);
    HKEY env = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, win32::kSystemEnvironmentKey, 0, KEY_ALL_ACCESS, &env) == ERROR_SUCCESS) {
      // Only this value is deleted: the key holds the whole system's environment variables.
      RegDeleteValueA(env, "HELLO_HOME");
      RegCloseKey(env);
    }
    removeFolderTree(group);
    deleteFile(desktop + "Hello.lnk");
  }
  // The package, as the demo builds it, with the uninstaller twpack carries by default.
  std::string buildHello() {
    const std::string out = pkg + "Hello-setup.exe";
    // The empty temp folder leaves TMP and TEMP as inherited. If twpack exceeds its two minutes,
    // the destructor ends it. These checks do not stop the test, so the path is returned even when
    // the build failed.
    SetupProcess twpack(hostPath(TW_TWPACK_EXE),
                        {"build", hostPath(TW_HELLO_STAGE "/hello.mtw"), "-o", out, "--stub", runtimePath()}, "");
    EXPECT_TRUE(twpack.waitForExit(120000));
    EXPECT_EQ(twpack.exitCode(), 0u);
    return out;
  }
  // "<missing>" keeps an absent value apart from one that exists but is empty.
  std::string value(HKEY root, const std::string& key, const std::string& name) {
    return win32::readRegistryString(root, key, name).value_or("<missing>");
  }
  // For checks on the type and the exact bytes, which value() does not show.
  std::optional<win32::RegistryValue> raw(HKEY root, const std::string& key, const std::string& name) {
    return win32::readRegistryValue(root, key, name);
  }

  std::string programs, desktop, group;
  // A member instead of a local, so TearDown can still end the setup when a failed ASSERT leaves
  // the test early.
  std::unique_ptr<SetupProcess> process;
};

TEST_F(HelloInstallTest, EverythingTheScriptNamesIsInstalledLoggedAndRegisteredAndFinishLaunchesIt) {
  // The blank in "Program Files" makes the quoting in the uninstall commands matter.
  const std::string app = work / "Program Files\\Hello";
  // What the run will make, and so log, depends on what the prefix holds before it.
  auto keyThere = [](HKEY root, const char* path) {
    HKEY k = nullptr;
    if (RegOpenKeyExA(root, path, 0, KEY_READ, &k) != ERROR_SUCCESS) return false;
    RegCloseKey(k);
    return true;
  };
  // These must be read before the setup starts, since afterwards the keys and the variable exist
  // either way. The user's own Hello key needs no flag: cleanUp has just deleted it, and its log
  // line is expected in any case.
  const bool userParent = keyThere(HKEY_CURRENT_USER, "Software\\Tidewright");
  const bool machineParent = keyThere(HKEY_LOCAL_MACHINE, "Software\\Tidewright");
  const bool machineKey = keyThere(HKEY_LOCAL_MACHINE, "Software\\Tidewright\\Hello");
  // Without buffers the call only tells whether the variable exists, whatever its type.
  const bool variableThere = RegGetValueA(HKEY_LOCAL_MACHINE, win32::kSystemEnvironmentKey, "HELLO_HOME", RRF_RT_ANY,
                                          nullptr, nullptr, nullptr) == ERROR_SUCCESS;
  process = start(buildHello());
  WalkChoices choices;
  choices.destination = app;
  choices.customType = false;  // Typical: all three components
  choices.launchProgram = true;
  const std::string shots = hostPath(TW_SCREENSHOT_DIR) + "\\";
  createFolderChain(shots);
  WalkResult walk = walkWizard(*process, choices, shots, "hello-install");
  ASSERT_EQ(walk.error, "");
  EXPECT_TRUE(walk.ended);
  // The run's announcement waited on a window that answers nothing for its time-out only, and
  // the progress window was caught meanwhile.
  EXPECT_TRUE(fileExists(walk.progressScreenshot)) << walk.progressScreenshot;
  // Compares the whole list, so an extra message box fails the test as much as a missing one.
  EXPECT_EQ(walk.messages, std::vector<std::string>{"Setup: Thank you for installing Hello."});
  HWND hello = waitFor(findHelloWindow, kStartTimeout);
  ASSERT_TRUE(hello) << "Finish launched no Hello";
  // Windows paths ignore case, so a different spelling of the same path is accepted here and in
  // the shortcut checks.
  EXPECT_TRUE(equalsIgnoreCase(imageOf(hello), app + "\\hello.exe")) << imageOf(hello);
  // Closed again, so that the uninstaller at the end finds no file in use.
  DWORD helloPid = 0;
  GetWindowThreadProcessId(hello, &helloPid);
  // Opened before the close is posted; once the process had ended, its id could no longer be
  // relied on to reach it.
  HANDLE helloProcess = OpenProcess(SYNCHRONIZE, FALSE, helloPid);
  PostMessageA(hello, WM_CLOSE, 0, 0);
  if (helloProcess) {
    EXPECT_EQ(WaitForSingleObject(helloProcess, kStartTimeout), WAIT_OBJECT_0);
    CloseHandle(helloProcess);
  }

  // The files.
  const std::vector<std::string> files = {app + "\\hello.exe",          app + "\\Docs\\readme.txt",
                                          app + "\\Docs\\license.txt",   app + "\\Docs\\manual.txt",
                                          app + "\\Samples\\greeting.txt", app + "\\Samples\\colours.ini"};
  // The total of the six installed files, compared with EstimatedSize further down. The INI file
  // and the log are not part of it.
  uint64_t bytes = 0;
  for (const std::string& f : files) {
    ASSERT_TRUE(fileExists(f)) << f;
    bytes += readWholeFile(f).size();
  }
  EXPECT_TRUE(folderExists(app + "\\Samples\\Output"));
  EXPECT_EQ(readWholeFile(app + "\\Docs\\manual.txt"), readWholeFile(hostPath(TW_HELLO_STAGE "/docs/manual.txt")));

  // The registry.
  const std::string hkcu = kHelloKey;
  // The empty name stands for the key's default value.
  EXPECT_EQ(value(HKEY_CURRENT_USER, hkcu, ""), app);
  EXPECT_EQ(value(HKEY_CURRENT_USER, hkcu, "Version"), "1.0.0");
  EXPECT_EQ(value(HKEY_CURRENT_USER, hkcu, "Samples"), app + "\\Samples");
  // Stored as REG_SZ, although the log expected below calls it reg_expand_sz; both are checked as
  // they are.
  EXPECT_EQ(raw(HKEY_CURRENT_USER, hkcu, "Samples")->type, static_cast<DWORD>(REG_SZ));
  // Listed as reg_multi_sz in the log, but read back here as one string with bars between its
  // parts.
  EXPECT_EQ(value(HKEY_CURRENT_USER, hkcu, "Greetings"), "Hello|Hi|Good day");
  auto colour = raw(HKEY_CURRENT_USER, hkcu, "WindowColour");
  ASSERT_TRUE(colour);
  EXPECT_EQ(colour->type, static_cast<DWORD>(REG_BINARY));
  // The length is given because the data holds NUL bytes, at which a plain literal would be cut
  // off.
  EXPECT_EQ(colour->data, std::string("\xFF\x80\x00\x00", 4));
  auto count = raw(HKEY_CURRENT_USER, hkcu, "StartCount");
  ASSERT_TRUE(count);
  EXPECT_EQ(count->type, static_cast<DWORD>(REG_DWORD));
  EXPECT_EQ(count->data, std::string(4, '\0'));
  EXPECT_EQ(value(HKEY_CURRENT_USER, hkcu, "Owner"), choices.userName);
  EXPECT_EQ(value(HKEY_LOCAL_MACHINE, hkcu, "InstallPath"), app);

  // The INI file and the environment variable.
  EXPECT_EQ(readWholeFile(app + "\\hello.ini"), "[Window]\r\nTitle=Hello 1.0.0\r\n[User]\r\nName=" + choices.userName +
                                                   "\r\nCompany=" + choices.company + "\r\n");
  EXPECT_EQ(value(HKEY_LOCAL_MACHINE, win32::kSystemEnvironmentKey, "HELLO_HOME"), app);

  // The shortcuts, read back through the shell's link object.
  ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
  auto start = win32::readShortcut(group + "\\Hello.lnk");
  auto readme = win32::readShortcut(group + "\\Hello Readme.lnk");
  auto onDesktop = win32::readShortcut(desktop + "Hello.lnk");
  // Comes before the assertions on the links, since a failed ASSERT returns at once and would
  // leave COM initialised.
  CoUninitialize();
  ASSERT_TRUE(start);
  EXPECT_TRUE(equalsIgnoreCase(start->target, app + "\\hello.exe")) << start->target;
  EXPECT_TRUE(equalsIgnoreCase(start->workingFolder, app)) << start->workingFolder;
  EXPECT_TRUE(equalsIgnoreCase(start->iconFile, app + "\\hello.exe")) << start->iconFile;
  EXPECT_EQ(start->iconIndex, 0);
  ASSERT_TRUE(readme);
  EXPECT_TRUE(equalsIgnoreCase(readme->target, app + "\\Docs\\readme.txt")) << readme->target;
  // This shortcut carries no icon of its own, unlike the one to hello.exe.
  EXPECT_EQ(readme->iconFile, "");
  ASSERT_TRUE(onDesktop);
  EXPECT_TRUE(equalsIgnoreCase(onDesktop->target, app + "\\hello.exe")) << onDesktop->target;
  EXPECT_EQ(onDesktop->arguments, "");

  // The uninstall log, line by line.
  // The folder entry's folder and the keys and variable the run made are logged, so the removal
  // takes them away.
  std::vector<std::string> expected = {
      "501", "Hello", "",
      app + "\\hello.exe", app + "\\Docs\\readme.txt", app + "\\Docs\\license.txt", app + "\\Docs\\manual.txt",
      "*dir: " + app + "\\Samples\\Output", app + "\\Samples\\greeting.txt", app + "\\Samples\\colours.ini"};
  // A key gets its "P" line only if the run created it, so a parent that was there before must not
  // appear. The position counts as well: a parent comes before its child.
  if (!userParent) expected.push_back("*reg: \"HKEY_CURRENT_USER\", \"P\", \"Software\\Tidewright\"");
  // "P" lines name a key, "K" lines a value with its type and data. The K lines carry an
  // additional quote and comma after "*reg: "; the comparison is exact, so these have to stay.
  expected.insert(expected.end(), {
      "*reg: \"HKEY_CURRENT_USER\", \"P\", \"Software\\Tidewright\\Hello\"",
      "*reg: \", \"HKEY_CURRENT_USER\", \"K\", \"Software\\Tidewright\\Hello\", \"\", \"reg_sz\", \"" + app + "\"",
      "*reg: \", \"HKEY_CURRENT_USER\", \"K\", \"Software\\Tidewright\\Hello\", \"Version\", \"reg_sz\", \"1.0.0\"",
      "*reg: \", \"HKEY_CURRENT_USER\", \"K\", \"Software\\Tidewright\\Hello\", \"Samples\", \"reg_expand_sz\", \"" + app +
          "\\Samples\"",
      "*reg: \", \"HKEY_CURRENT_USER\", \"K\", \"Software\\Tidewright\\Hello\", \"Greetings\", \"reg_multi_sz\", "
      "\"Hello|Hi|Good day\"",
      "*reg: \", \"HKEY_CURRENT_USER\", \"K\", \"Software\\Tidewright\\Hello\", \"WindowColour\", \"reg_binary\", "
      "\"ff 80 00 00\"",
      "*reg: \", \"HKEY_CURRENT_USER\", \"K\", \"Software\\Tidewright\\Hello\", \"StartCount\", \"reg_dword\", \"0\"",
      "*reg: \", \"HKEY_CURRENT_USER\", \"K\", \"Software\\Tidewright\\Hello\", \"Owner\", \"reg_sz\", \"" +
          choices.userName + "\""});
  if (!machineParent) expected.push_back("*reg: \"HKEY_LOCAL_MACHINE\", \"P\", \"Software\\Tidewright\"");
  // Depends on its own flag, because the key may exist even where the run had to make nothing
  // above it.
  if (!machineKey) expected.push_back("*reg: \"HKEY_LOCAL_MACHINE\", \"P\", \"Software\\Tidewright\\Hello\"");
  expected.push_back("*reg: \", \"HKEY_LOCAL_MACHINE\", \"K\", \"Software\\Tidewright\\Hello\", \"InstallPath\", \"reg_sz\", \"" +
                     app + "\"");
  // The INI file is logged after the registry entries, not with the installed files.
  expected.push_back(app + "\\hello.ini");
  if (!variableThere)
    expected.push_back("*reg: \", \"HKEY_LOCAL_MACHINE\", \"K\", \"SYSTEM\\CurrentControlSet\\Control\\Session "
                       "Manager\\Environment\", \"HELLO_HOME\", \"reg_sz\", \"" + app + "\"");
  // The shortcuts close the log: the group's two first, then the desktop's.
  expected.insert(expected.end(), {group + "\\Hello.lnk", group + "\\Hello Readme.lnk", desktop + "Hello.lnk"});
  EXPECT_EQ(linesOf(readWholeFile(app + "\\uninstall.uni")), expected);

  // The entry in the list of installed programs.
  EXPECT_EQ(value(HKEY_LOCAL_MACHINE, kUninstallEntry, "DisplayName"), "Hello 1.0.0 (Tidewright example)");
  EXPECT_EQ(value(HKEY_LOCAL_MACHINE, kUninstallEntry, "UninstallString"),
            "C:\\windows\\unmarlowen.exe \"" + app + "\\uninstall.uni\"");
  EXPECT_EQ(value(HKEY_LOCAL_MACHINE, kUninstallEntry, "DisplayVersion"), "1.0.0");
  EXPECT_EQ(value(HKEY_LOCAL_MACHINE, kUninstallEntry, "Publisher"), "The Tidewright authors");
  EXPECT_EQ(value(HKEY_LOCAL_MACHINE, kUninstallEntry, "InstallLocation"), app);
  EXPECT_TRUE(equalsIgnoreCase(value(HKEY_LOCAL_MACHINE, kUninstallEntry, "DisplayIcon"), app + "\\hello.exe"));
  // Rounds up to whole KiB: 1024 bytes give 1 and 1025 give 2.
  const uint32_t kib = static_cast<uint32_t>((bytes + 1023) / 1024);
  // Compares the four stored bytes with the number as it lies in memory, so no conversion is
  // needed.
  EXPECT_EQ(raw(HKEY_LOCAL_MACHINE, kUninstallEntry, "EstimatedSize")->data,
            std::string(reinterpret_cast<const char*>(&kib), 4));
  // The bytes of the DWORD 1, lowest first.
  for (const char* flag : {"NoModify", "NoRepair"})
    EXPECT_EQ(raw(HKEY_LOCAL_MACHINE, kUninstallEntry, flag)->data, std::string("\x01\x00\x00\x00", 4)) << flag;
  EXPECT_TRUE(fileExists("C:\\windows\\unmarlowen.exe"));
  // The hash has to match the finished log, and must be checked now because the uninstaller
  // deletes that file.
  EXPECT_EQ(value(HKEY_LOCAL_MACHINE, kUninstallEntry, "UninstallLogHash"),
            sha256Hex(readWholeFile(app + "\\uninstall.uni")));

  // The entry's own quiet command line removes the product; what the user made stays.
  const std::string quiet = value(HKEY_LOCAL_MACHINE, kUninstallEntry, "QuietUninstallString");
  // Checked as text first; the start below then builds the same command line, because SetupProcess
  // quotes the log's path for its blank and leaves the program and /S bare.
  ASSERT_EQ(quiet, "C:\\windows\\unmarlowen.exe \"" + app + "\\uninstall.uni\" /S");
  const std::string mine = app + "\\Docs\\my notes.txt";
  // Not in the log, and placed in a folder the setup made, so it shows that removing the product
  // spares both the foreign file and the folder around it.
  writeFile(mine, "the user's own");
  SetupProcess uninstall("C:\\windows\\unmarlowen.exe", {app + "\\uninstall.uni", "/S"}, "");
  ASSERT_TRUE(uninstall.waitForExit(60000));
  EXPECT_EQ(uninstall.exitCode(), 0u);
  // The same list as after the installation, now expected to be gone.
  for (const std::string& f : files) EXPECT_FALSE(fileExists(f)) << f;
  for (const std::string& f : {app + "\\hello.ini", app + "\\uninstall.uni", group + "\\Hello.lnk",
                               group + "\\Hello Readme.lnk", desktop + "Hello.lnk"})
    EXPECT_FALSE(fileExists(f)) << f;
  EXPECT_EQ(readWholeFile(mine), "the user's own");
  // raw gives an empty optional for a missing value, which counts as false; a value that is merely
  // empty would fail here.
  EXPECT_FALSE(raw(HKEY_CURRENT_USER, hkcu, "Version"));
  EXPECT_FALSE(raw(HKEY_LOCAL_MACHINE, hkcu, "InstallPath"));
  EXPECT_FALSE(raw(HKEY_LOCAL_MACHINE, kUninstallEntry, "DisplayName"));
  // Other products share the uninstaller.
  EXPECT_TRUE(fileExists("C:\\windows\\unmarlowen.exe"));
}

}  // namespace
}  // namespace tw::test
