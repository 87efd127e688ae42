// The Win32 helpers the installation's phases change the system with, on Wine's real
// registry, shell link object and loader.
#include <windows.h>
#include <objbase.h>

#include <gtest/gtest.h>

#include <string>

#include "controls/win_reboot.h"
#include "support/temp_folder.h"
#include "util/environment_win32.h"
#include "util/file_io.h"
#include "util/registry_win32.h"
#include "util/self_registration_win32.h"
#include "util/shortcut_win32.h"
#include "util/text.h"

namespace tw {
namespace {

using win32::RegistryKey;

constexpr char kTestKey[] = "Software\\Tidewright\\HelperTests";

class RegistryKeyTest : public ::testing::Test {
 protected:
  // Deletes the subkeys too, which a plain RegDeleteKey refuses to do, and runs even after a
  // failed ASSERT.
  void TearDown() override { RegDeleteTreeA(HKEY_CURRENT_USER, kTestKey); }
  // Opens the key anew instead of going through the RegistryKey under test, so a test sees what
  // was really stored.
  static std::optional<win32::RegistryValue> read(const std::string& name) {
    return win32::readRegistryValue(HKEY_CURRENT_USER, std::string(kTestKey) + "\\a\\b", name);
  }
};

TEST_F(RegistryKeyTest, CreatesTheKeyChainAndStoresEachType) {
  RegistryKey key;
  EXPECT_EQ(key.root(), HKEY_CURRENT_USER);
  // The leading backslash must be dropped: read looks for the same key without it.
  ASSERT_EQ(key.openKey(std::string("\\") + kTestKey + "\\a\\b"), ERROR_SUCCESS);
  EXPECT_EQ(key.writeString("", "default text"), ERROR_SUCCESS);
  EXPECT_EQ(key.writeString("Multi", "a|b;c"), ERROR_SUCCESS);
  EXPECT_EQ(key.writeInteger("Minus", -1), ERROR_SUCCESS);
  // The length is given because the data holds a zero byte; without it the string would end after
  // \x01.
  EXPECT_EQ(key.writeBinary("Bytes", std::string("\x01\x00\xFF", 3)), ERROR_SUCCESS);
  EXPECT_EQ(key.writeBinary("None", ""), ERROR_SUCCESS);

  auto d = read("");
  ASSERT_TRUE(d);
  EXPECT_EQ(d->type, static_cast<DWORD>(REG_SZ));
  // 12 characters and the zero make 13 bytes.
  EXPECT_EQ(d->data, std::string("default text\0", 13));  // with its terminating zero
  EXPECT_EQ(win32::readRegistryString(HKEY_CURRENT_USER, std::string(kTestKey) + "\\a\\b", "Multi"), "a|b;c");
  auto m = read("Minus");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->type, static_cast<DWORD>(REG_DWORD));
  // -1 as a DWORD is 0xFFFFFFFF, so all four bytes are FF.
  EXPECT_EQ(m->data, std::string("\xFF\xFF\xFF\xFF", 4));
  auto b = read("Bytes");
  ASSERT_TRUE(b);
  EXPECT_EQ(b->type, static_cast<DWORD>(REG_BINARY));
  EXPECT_EQ(b->data, std::string("\x01\x00\xFF", 3));
  auto n = read("None");
  ASSERT_TRUE(n);
  EXPECT_EQ(n->type, static_cast<DWORD>(REG_BINARY));
  EXPECT_TRUE(n->data.empty());
}

TEST_F(RegistryKeyTest, AWriteWithoutAnOpenKeyFails) {
  RegistryKey key;
  EXPECT_EQ(key.writeString("x", "y"), ERROR_INVALID_HANDLE);
  // A key cannot be made below a volatile one: the open fails and so does the write.
  HKEY vol = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, (std::string(kTestKey) + "\\volatile").c_str(), 0, nullptr,
                            REG_OPTION_VOLATILE, KEY_ALL_ACCESS, nullptr, &vol, nullptr),
            ERROR_SUCCESS);
  // The volatile key outlives its handle, so it is still there as the parent for the next open.
  RegCloseKey(vol);
  EXPECT_NE(key.openKey(std::string(kTestKey) + "\\volatile\\below"), ERROR_SUCCESS);
  EXPECT_FALSE(key.isOpen());
  EXPECT_NE(key.writeString("x", "y"), ERROR_SUCCESS);
}

TEST(EnvironmentTest, ReadsValuesLongerThanTheFirstBuffer) {
  const std::string longValue(5000, 'v');
  // 255 and 256 lie on either side of a 256-byte buffer: 255 characters and the zero just fit,
  // while 256 need 257 bytes and a second, larger read.
  for (const std::string& value : {std::string("short"), std::string(255, 'x'), std::string(256, 'y'), longValue}) {
    ASSERT_TRUE(SetEnvironmentVariableA("TW_HELPER_TEST", value.c_str()));
    EXPECT_EQ(win32::processEnvironmentVariable("TW_HELPER_TEST"), value) << value.size();
  }
  // A null value deletes the variable, and a missing one must read as an empty string.
  SetEnvironmentVariableA("TW_HELPER_TEST", nullptr);
  EXPECT_EQ(win32::processEnvironmentVariable("TW_HELPER_TEST"), "");
}

// A global, because a window procedure gets no pointer to the test.
int environmentChangesHeard = 0;

// InSendMessage is true for a message sent from another thread or process. lp is tested before it
// is read as text, since this message may come without a string.
LRESULT CALLBACK listenForEnvironment(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  // Only this thread's own broadcast counts: other programs on the desktop announce changes too.
  if (m == WM_SETTINGCHANGE && lp && !InSendMessage() && lstrcmpA(reinterpret_cast<const char*>(lp), "Environment") == 0)
    ++environmentChangesHeard;
  return DefWindowProcA(w, m, wp, lp);
}

TEST(EnvironmentTest, TheChangeIsAnnouncedToEveryWindow) {
  // A window of ours hears the broadcast; the call returns within its time-out.
  WNDCLASSA wc = {};
  wc.lpfnWndProc = listenForEnvironment;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "TwEnvironmentListener";
  RegisterClassA(&wc);
  // A top-level window, though never shown: broadcasts reach hidden top-level windows but not
  // child or message-only ones. No message loop is needed, as a message sent from the same thread
  // calls the window procedure directly.
  HWND w = CreateWindowA(wc.lpszClassName, "", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr, wc.hInstance, nullptr);
  ASSERT_TRUE(w);
  EXPECT_TRUE(win32::announceEnvironmentChange(2000));
  EXPECT_EQ(environmentChangesHeard, 1);
  DestroyWindow(w);
}

class ShortcutTest : public ::testing::Test {
 protected:
  // The shell link is a COM object, so the thread needs COM first. S_FALSE, meaning it was already
  // initialized, also passes and also needs its CoUninitialize.
  void SetUp() override { ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr))); }
  void TearDown() override { CoUninitialize(); }
  test::TempFolder folder;
};

TEST_F(ShortcutTest, WhatIsWrittenReadsBack) {
  const std::string target = folder / "app.exe";
  test::writeFile(target, "MZ");
  win32::Shortcut s;
  s.target = target;
  s.arguments = "-setup \"x y\"";
  s.workingFolder = folder.path();
  s.iconFile = folder / "icons.dll";
  s.iconIndex = 3;
  const std::string link = folder / "App.lnk";
  ASSERT_EQ(win32::createShortcut(link, s), S_OK);
  auto back = win32::readShortcut(link);
  ASSERT_TRUE(back);
  // Paths are compared without case, since the shell may hand them back in another spelling; the
  // arguments must match exactly.
  EXPECT_TRUE(equalsIgnoreCase(back->target, target)) << back->target;
  EXPECT_EQ(back->arguments, s.arguments);
  EXPECT_TRUE(equalsIgnoreCase(back->workingFolder, s.workingFolder)) << back->workingFolder;
  EXPECT_TRUE(equalsIgnoreCase(back->iconFile, s.iconFile)) << back->iconFile;
  EXPECT_EQ(back->iconIndex, 3);
  EXPECT_EQ(back->description, "");
}

TEST_F(ShortcutTest, EmptyFieldsAreLeftUnset) {
  const std::string target = folder / "app.exe";
  test::writeFile(target, "MZ");
  win32::Shortcut s;
  s.target = target;
  const std::string link = folder / "Plain.lnk";
  ASSERT_EQ(win32::createShortcut(link, s), S_OK);
  auto back = win32::readShortcut(link);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->arguments, "");
  EXPECT_EQ(back->workingFolder, "");
  EXPECT_EQ(back->iconFile, "");
}

TEST_F(ShortcutTest, AFileThatCannotBeWrittenIsAFailure) {
  win32::Shortcut s;
  s.target = folder / "app.exe";
  EXPECT_TRUE(FAILED(win32::createShortcut(folder / "missing\\App.lnk", s)));
  EXPECT_FALSE(fileExists(folder / "missing\\App.lnk"));
  // With 300 characters in the name the path exceeds MAX_PATH (260), and this must be told apart
  // from an ordinary failure to save.
  EXPECT_EQ(win32::createShortcut(folder.path() + std::string(300, 'n') + ".lnk", s), E_INVALIDARG);
  EXPECT_FALSE(win32::readShortcut(folder / "none.lnk"));
}

// Copies a built test DLL into folder.
std::string place(const std::string& builtPath, const std::string& folder, const std::string& name) {
  // folder must end with a separator, as TempFolder's path does; an existing file of that name is
  // overwritten.
  std::string to = folder + name;
  EXPECT_TRUE(CopyFileA(builtPath.c_str(), to.c_str(), FALSE)) << builtPath;
  return to;
}

// Wine shows the Unix root as drive Z:, so "/build/a.dll" becomes "Z:\build\a.dll".
std::string hostPath(const char* unixPath) {
  std::string p = std::string("Z:") + unixPath;
  for (char& c : p)
    if (c == '/') c = '\\';
  return p;
}

class SelfRegistrationTest : public ::testing::Test {
 protected:
  // Runs once before the first case of this suite. Without the restriction, the plain load in the
  // first case would not show whether the helper adds the file's own folder to the search.
  static void SetUpTestSuite() {
    // As the setup does at start: DLLs come from the system folder only.
    using SetDefaultFn = BOOL(WINAPI*)(DWORD);
    auto setDefault = reinterpret_cast<SetDefaultFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "SetDefaultDllDirectories")));
    ASSERT_TRUE(setDefault && setDefault(LOAD_LIBRARY_SEARCH_SYSTEM32));
  }
  void TearDown() override { RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\Tidewright\\RegisterProbe"); }
  test::TempFolder folder;
};

TEST_F(SelfRegistrationTest, TheFileRegistersWithItsOwnFolderSearchedForItsImports) {
  // The copy must have exactly the name that the marking DLL imports.
  place(hostPath(TW_REGISTER_DEP), folder.path(), "register_dep.dll");
  const std::string dll = place(hostPath(TW_REGISTER_MARKS), folder.path(), "marks.ocx");
  // Loaded the ordinary way, with the search restricted, its import is not found: the case
  // below proves that the file's own folder was searched.
  HMODULE plain = LoadLibraryA(dll.c_str());
  EXPECT_EQ(plain, nullptr);
  if (plain) FreeLibrary(plain);

  win32::Registration r = win32::registerComponent(dll);
  EXPECT_EQ(r.result, win32::RegistrationResult::Registered);
  EXPECT_EQ(r.code, S_OK);
  // DllRegisterServer names the value after its file, so the name given to the copy is the one to
  // look for.
  auto marker = win32::readRegistryString(HKEY_CURRENT_USER, "Software\\Tidewright\\RegisterProbe", "marks.ocx");
  ASSERT_TRUE(marker);
  EXPECT_TRUE(equalsIgnoreCase(*marker, dll)) << *marker;
  // Unloaded afterwards.
  EXPECT_EQ(GetModuleHandleA(dll.c_str()), nullptr);
}

TEST_F(SelfRegistrationTest, RefusalsAndFilesThatAreNoComponents) {
  const std::string refuses = place(hostPath(TW_REGISTER_REFUSES), folder.path(), "refuses.dll");
  const std::string none = place(hostPath(TW_REGISTER_NONE), folder.path(), "none.dll");
  test::writeFile(folder / "text.dll", "not a program");

  win32::Registration r = win32::registerComponent(refuses);
  EXPECT_EQ(r.result, win32::RegistrationResult::Failed);
  // S_FALSE passes the SUCCEEDED macro, so the helper has to compare with S_OK to call this a
  // failure.
  EXPECT_EQ(r.code, S_FALSE);
  EXPECT_EQ(win32::registerComponent(none).result, win32::RegistrationResult::NoEntry);
  EXPECT_EQ(win32::registerComponent(folder / "text.dll").result, win32::RegistrationResult::NotLoaded);
  win32::Registration missing = win32::registerComponent(folder / "missing.dll");
  EXPECT_EQ(missing.result, win32::RegistrationResult::NotLoaded);
  EXPECT_NE(missing.systemError, 0u);
  // The marking DLL without the DLL it imports does not load.
  const std::string alone = place(hostPath(TW_REGISTER_MARKS), folder.path(), "alone.dll");
  EXPECT_EQ(win32::registerComponent(alone).result, win32::RegistrationResult::NotLoaded);
}

struct RebootCall {
  int calls = 0;
  UINT flags = 0;
  DWORD reason = 99;
  BOOL privilegeHeld = FALSE;
  BOOL answer = TRUE;
};
RebootCall rebootCall;

// PrivilegeCheck counts a privilege only while it is enabled; one that the token merely holds
// gives FALSE.
BOOL shutdownPrivilegeEnabled() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return FALSE;
  PRIVILEGE_SET set = {};
  set.PrivilegeCount = 1;
  set.Control = PRIVILEGE_SET_ALL_NECESSARY;
  LookupPrivilegeValueA(nullptr, "SeShutdownPrivilege", &set.Privilege[0].Luid);
  BOOL held = FALSE;
  PrivilegeCheck(token, &set, &held);
  CloseHandle(token);
  return held;
}

// Takes the place of ExitWindowsEx, so nothing restarts. The privilege is sampled here because it
// is to be enabled just during the call.
BOOL WINAPI recordExitWindows(UINT flags, DWORD reason) {
  ++rebootCall.calls;
  rebootCall.flags = flags;
  rebootCall.reason = reason;
  rebootCall.privilegeHeld = shutdownPrivilegeEnabled();
  return rebootCall.answer;
}

TEST(WinRebootTest, RebootAsksTheSystemWithTheFlagsAndThePrivilegeForTheCallOnly) {
  // Must come before the first Reboot, which would otherwise reach the real system call.
  TWinReboot::ExitWindowsFn previous = TWinReboot::replaceExitWindows(recordExitWindows);
  TWinReboot reboot;
  rebootCall = RebootCall{};
  EXPECT_TRUE(reboot.Reboot(EWX_REBOOT));
  EXPECT_EQ(rebootCall.calls, 1);
  EXPECT_EQ(rebootCall.flags, static_cast<UINT>(EWX_REBOOT));
  EXPECT_EQ(rebootCall.reason, 0u);
  EXPECT_TRUE(rebootCall.privilegeHeld);
  EXPECT_FALSE(shutdownPrivilegeEnabled());
  // A refusal by the system must come back as Reboot's own result.
  rebootCall.answer = FALSE;
  EXPECT_FALSE(reboot.Reboot(EWX_REBOOT));
  EXPECT_EQ(rebootCall.calls, 2);
  EXPECT_EQ(TWinReboot::replaceExitWindows(previous), recordExitWindows);
}

TEST(WinRebootTest, SetPrivilege) {
  EXPECT_TRUE(TWinReboot::SetPrivilege("SeShutdownPrivilege", true));
  EXPECT_TRUE(shutdownPrivilegeEnabled());
  EXPECT_TRUE(TWinReboot::SetPrivilege("SeShutdownPrivilege", false));
  EXPECT_FALSE(shutdownPrivilegeEnabled());
  // A name the system does not know cannot be looked up, so this must fail.
  EXPECT_FALSE(TWinReboot::SetPrivilege("SeNoSuchPrivilege", true));
}

}  // namespace
}  // namespace tw
