// The Win32 path-variable provider on the real registry and system of the Wine prefix.
// Built three times: path_variables_nt_test runs as Wine's NT-family default;
// path_variables_win98_test and path_variables_win31_test register "win98" or "win31" as
// their Wine version (TW_WINE_VERSION) and start themselves again. On Windows 98 the
// all-users tokens fall back to the user's folders; below major version 4 there are no shell
// folders at all.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "registry_override.h"
#include "script/path_variables_win32.h"
#include "support/temp_folder.h"
#include "util/file_io.h"
#include "util/path.h"
#include "util/text.h"

namespace tw {
namespace {

constexpr const char* kShellFolders = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

// The version that Wine reports to this process. The tests choose their expectations by it, and
// main uses it to see whether the wanted version took effect.
OSVERSIONINFOA reportedVersion() {
  OSVERSIONINFOA info{};
  // GetVersionExA fails unless the structure's size is filled in before the call.
  info.dwOSVersionInfoSize = sizeof info;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  GetVersionExA(&info);
#pragma GCC diagnostic pop
  return info;
}

bool reportsNtFamily() { return reportedVersion().dwPlatformId == VER_PLATFORM_WIN32_NT; }
// The win31 build reports major version 3 and the win98 build 4, so only the first lacks shell
// folders.
bool hasShellFolders() { return reportedVersion().dwMajorVersion >= 4; }

// VarChange edits its text in place, so it gets a copy. A new provider is made for each call,
// which lets a test change the registry, the environment or the context between two calls.
std::string expand(const std::string& text, const PathVariableContext& context) {
  std::string t = text;
  VarChange(t, Win32PathVariables(context));
  return t;
}

class PathVariablesWinTest : public ::testing::Test {
 protected:
  PathVariableContext context;
};

TEST_F(PathVariablesWinTest, ShellFoldersOfTheUserAndOfAllUsers) {
  test::RegistryOverride desktop(HKEY_CURRENT_USER, kShellFolders, "Desktop");
  test::RegistryOverride fonts(HKEY_CURRENT_USER, kShellFolders, "Fonts");
  test::RegistryOverride favorites(HKEY_CURRENT_USER, kShellFolders, "Favorites");
  test::RegistryOverride appData(HKEY_CURRENT_USER, kShellFolders, "AppData");
  test::RegistryOverride allDesktop(HKEY_LOCAL_MACHINE, kShellFolders, "Common Desktop");
  test::RegistryOverride allAppData(HKEY_LOCAL_MACHINE, kShellFolders, "Common AppData");
  ASSERT_TRUE(desktop.setString("C:\\tw-test\\Desktop"));
  // This value is stored with a trailing backslash and Desktop without one. shellFolder must end
  // both in exactly one, and the expanded tokens must end in none.
  ASSERT_TRUE(fonts.setString("C:\\tw-test\\Fonts\\"));
  favorites.remove();
  // A value of the expandable type must be accepted just like a plain string.
  ASSERT_TRUE(appData.setString("C:\\tw-test\\AppData", REG_EXPAND_SZ));
  ASSERT_TRUE(allDesktop.setString("C:\\tw-test\\All Desktop"));
  ASSERT_TRUE(allAppData.setString("C:\\tw-test\\All AppData"));

  if (!hasShellFolders()) {
    EXPECT_EQ(Win32PathVariables::shellFolder("Desktop"), "");
    // Without shell folders a token becomes empty text. It is not left standing as a name between
    // percent signs.
    EXPECT_EQ(expand("[%desktop%|%alluser_desktop%|%windowsfonts%]", context), "[||]");
    return;
  }
  EXPECT_EQ(Win32PathVariables::shellFolder("Desktop"), "C:\\tw-test\\Desktop\\");
  EXPECT_EQ(Win32PathVariables::shellFolder("Fonts"), "C:\\tw-test\\Fonts\\");
  EXPECT_EQ(Win32PathVariables::shellFolder("Favorites"), "");
  EXPECT_EQ(expand("%desktop%|%windowsfonts%|%user_appdata%", context),
            "C:\\tw-test\\Desktop|C:\\tw-test\\Fonts|C:\\tw-test\\AppData");
  // The Favorites value was removed, so the token vanishes and the text behind it stays, backslash
  // included.
  EXPECT_EQ(expand("%favorites%\\x.url", context), "\\x.url");

  // The all-users folders need both an NT-family system and administrator rights. If either is
  // lacking, the same tokens must give the user's folders.
  const bool allUsers = reportsNtFamily() && Win32PathVariables::hasAdministratorRights();
#ifdef TW_WINE_VERSION
  EXPECT_FALSE(reportsNtFamily());
  EXPECT_FALSE(allUsers);
#else
  EXPECT_TRUE(reportsNtFamily());
  EXPECT_TRUE(allUsers) << "Wine grants the service manager to every process";
#endif
  if (allUsers) {
    EXPECT_EQ(expand("%alluser_desktop%|%alluser_appdata%", context), "C:\\tw-test\\All Desktop|C:\\tw-test\\All AppData");
  } else {
    EXPECT_EQ(expand("%alluser_desktop%|%alluser_appdata%", context), "C:\\tw-test\\Desktop|C:\\tw-test\\AppData");
  }
}

TEST_F(PathVariablesWinTest, SelectedStartMenuGroup) {
  test::RegistryOverride programs(HKEY_CURRENT_USER, kShellFolders, "Programs");
  ASSERT_TRUE(programs.setString("C:\\tw-test\\Programs"));
  // The trailing backslash of the group must not show up in the expanded path.
  context.startMenuGroup = "Acme\\Tool\\";
  if (!hasShellFolders()) {
    EXPECT_EQ(expand("%selected_startmenu%", context), "Acme\\Tool");
    return;
  }
  EXPECT_EQ(expand("%selected_startmenu%", context), "C:\\tw-test\\Programs\\Acme\\Tool");
  EXPECT_EQ(expand("%user_startmenu%", context), "C:\\tw-test\\Programs");
  context.startMenuGroup = "";
  // An empty group gives the Programs folder itself, without a backslash at its end.
  EXPECT_EQ(expand("%selected_startmenu%", context), "C:\\tw-test\\Programs");
  programs.remove();
  context.startMenuGroup = "Acme";
  // With no Programs value there is no folder to put in front, so the group stands alone, as on a
  // system without shell folders.
  EXPECT_EQ(expand("%selected_startmenu%", context), "Acme");
}

TEST_F(PathVariablesWinTest, ProgramFilesAsStored) {
  test::RegistryOverride pf(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion", "ProgramFilesDir");
  ASSERT_TRUE(pf.setString("C:\\Program Files\\"));
  // Unlike the shell folders, this value is used exactly as stored. Its own backslash stays, and
  // the one in the text doubles it.
  EXPECT_EQ(expand("%programfiles%\\MyApp", context), "C:\\Program Files\\\\MyApp");
  ASSERT_TRUE(pf.setString("%SystemDrive%\\PF", REG_EXPAND_SZ));
  // The reference to SystemDrive is not expanded, even though the value has the expandable type.
  EXPECT_EQ(expand("%programfiles%", context), "%SystemDrive%\\PF");
  ASSERT_TRUE(pf.setDword(7));
  // A value that isn't a string counts as absent.
  EXPECT_EQ(expand("[%programfiles%]", context), "[]");
  pf.remove();
  EXPECT_EQ(expand("[%programfiles%]", context), "[]");
}

TEST_F(PathVariablesWinTest, SystemFoldersAndSetupValues) {
  std::string windows = expand("%windows%", context);
  // The checks below read the last character and the first two, so a shorter result has to stop
  // the test here.
  ASSERT_GE(windows.size(), 2u);
  EXPECT_NE(windows.back(), '\\');
  EXPECT_TRUE(folderExists(windows));
  EXPECT_EQ(expand("%windowsdrive%", context), windows.substr(0, 2));
  std::string system = expand("%windowssystem%", context);
  EXPECT_TRUE(folderExists(system));
  EXPECT_NE(system.back(), '\\');

  char exe[MAX_PATH];
  GetModuleFileNameA(nullptr, exe, MAX_PATH);
  std::string source = expand("%sourcepath%", context);
  // The source path is the folder this program was started from, so joining it with the program's
  // own file name must give an existing file.
  EXPECT_TRUE(fileExists(source + "\\" + fileNameOf(exe)));
  EXPECT_EQ(expand("%sourcedrive%", context), source.substr(0, 2));

  // A drive root loses its backslash as well: "C:\" becomes "C:", and with "\app.exe" behind it
  // the path is "C:\app.exe", not one with two backslashes.
  context.appFolder = "C:\\";
  context.userName = "Ann Smith";
  EXPECT_EQ(expand("%appfolder%\\app.exe|%username%|%companyname%", context), "C:\\app.exe|Ann Smith|");
  context.appFolder = "D:\\Apps\\Tool\\";
  // Token names are case-sensitive, so %AppFolder% is no token and stays as written.
  EXPECT_EQ(expand("%AppFolder%|%appfolder%", context), "%AppFolder%|D:\\Apps\\Tool");
}

// Remembers a variable of this process and puts it back when the scope ends, even if an assertion
// leaves the test early. The name is kept as a pointer, so its text must outlive the object.
class EnvironmentOverride {
 public:
  explicit EnvironmentOverride(const char* name) : name_(name) {
    // An environment variable holds at most 32767 characters, so with the terminating null the
    // largest one fits.
    char buffer[32768];
    DWORD n = GetEnvironmentVariableA(name, buffer, sizeof buffer);
    // A result of 0 means absent or empty, and both are put back as absent. A result of at least
    // the buffer's size means that nothing was copied.
    had_ = n > 0 && n < sizeof buffer;
    if (had_) old_.assign(buffer, n);
  }
  // A null value deletes the variable.
  ~EnvironmentOverride() { SetEnvironmentVariableA(name_, had_ ? old_.c_str() : nullptr); }
  void set(const char* v) { SetEnvironmentVariableA(name_, v); }

 private:
  const char* name_;
  std::string old_;
  bool had_ = false;
};

TEST_F(PathVariablesWinTest, TemporaryFolderRule) {
  test::TempFolder dir;
  ASSERT_TRUE(createFolder(dir / "tmp"));
  ASSERT_TRUE(createFolder(dir / "temp"));
  const std::string tmp = withoutTrailingBackslash(dir / "tmp"), temp = withoutTrailingBackslash(dir / "temp");
  EnvironmentOverride tmpVar("TMP"), tempVar("TEMP");
  const std::string windows = expand("%windows%", context);

  tmpVar.set((tmp + "\\").c_str());
  tempVar.set(temp.c_str());
  // TMP wins over TEMP when both name existing folders, and its trailing backslash is dropped.
  EXPECT_EQ(expand("%temp%", context), tmp);
  tmpVar.set((dir / "missing").c_str());
  // A TMP that names no existing folder is passed over, and so is an empty one below. With TEMP
  // gone too, the Windows folder is what remains.
  EXPECT_EQ(expand("%temp%", context), temp);
  tmpVar.set("");
  EXPECT_EQ(expand("%temp%", context), temp);
  tempVar.set(nullptr);
  EXPECT_EQ(expand("%temp%", context), windows);

  // A relative value is made into a full path.
  char cwd[MAX_PATH];
  GetCurrentDirectoryA(MAX_PATH, cwd);
  // The relative name "tmp" is resolved against the current folder, which is therefore moved for
  // this one call. It is put back before the check and before the temporary folder goes, since
  // Windows doesn't delete a process's current folder.
  SetCurrentDirectoryA(dir.path().c_str());
  tmpVar.set("tmp");
  std::string got = expand("%temp%", context);
  SetCurrentDirectoryA(cwd);
  EXPECT_TRUE(equalsIgnoreCase(got, tmp)) << got;
}

}  // namespace
}  // namespace tw

#ifdef TW_WINE_VERSION
namespace {

// Compares platform and version numbers with the wanted setting: 4.10 on the non-NT platform for
// win98, major version 3 for the other.
bool reportsWineVersion() {
  OSVERSIONINFOA v = tw::reportedVersion();
  if (std::string(TW_WINE_VERSION) == "win98")
    return v.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS && v.dwMajorVersion == 4 && v.dwMinorVersion == 10;
  return v.dwMajorVersion == 3;  // win31
}

// Registers TW_WINE_VERSION as this program's Wine version and runs it again; Wine reads
// the setting when a process starts.
int relaunchWithWineVersion() {
  char exe[MAX_PATH];
  GetModuleFileNameA(nullptr, exe, MAX_PATH);
  // The key carries the program's file name, so the setting applies to this program alone and not
  // to the whole prefix.
  std::string key = std::string("Software\\Wine\\AppDefaults\\") + tw::fileNameOf(exe);
  HKEY k = nullptr;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &k, nullptr) != ERROR_SUCCESS) {
    std::fprintf(stderr, "cannot write %s\n", key.c_str());
    return 1;
  }
  // sizeof a string literal counts its terminating null, which REG_SZ data must include.
  RegSetValueExA(k, "Version", 0, REG_SZ, reinterpret_cast<const BYTE*>(TW_WINE_VERSION), sizeof TW_WINE_VERSION);
  RegCloseKey(k);
  // The child inherits this mark. If the version still isn't right there, main reports it and
  // stops instead of starting yet another copy.
  SetEnvironmentVariableA("TW_RELAUNCHED", "1");
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  // CreateProcessA takes a writable command line, hence the copy. It passes this run's arguments
  // on, test filters among them.
  std::string commandLine = GetCommandLineA();
  if (!CreateProcessA(exe, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) {
    std::fprintf(stderr, "cannot start %s again\n", exe);
    return 1;
  }
  WaitForSingleObject(pi.hProcess, INFINITE);
  // Stays 1, a failure, if the child's exit code can't be read.
  DWORD code = 1;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return static_cast<int>(code);
}

}  // namespace
#endif

// The version is settled before any test runs. The first process runs no tests itself. It waits
// for the second and returns that one's exit code, so the caller sees the real result.
int main(int argc, char** argv) {
#ifdef TW_WINE_VERSION
  if (!reportsWineVersion()) {
    // Asked with no buffer, the call returns the size needed, which is above 0 whenever the mark
    // is set.
    if (GetEnvironmentVariableA("TW_RELAUNCHED", nullptr, 0) > 0) {
      std::fprintf(stderr, "Wine did not take the version %s for this program\n", TW_WINE_VERSION);
      return 1;
    }
    return relaunchWithWineVersion();
  }
#endif
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
