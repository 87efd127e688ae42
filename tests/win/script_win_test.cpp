// The script core's Win32 parts on the real API: the registry lookup of the default folder
// and the language loader's answers to files that other programs hold.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "registry_override.h"
#include "script/language_table.h"
#include "script/registry_reader_win32.h"
#include "script/setup_settings.h"
#include "support/temp_folder.h"

namespace tw {
namespace {

// Checks two answers of the script core against real system state. The first test stores registry
// values of several types, builds a script text around each case and compares the folder that
// SetupSettings arrives at; the second loads a language file while a handle blocks it and again
// after the handle is closed. A RegCase holds the lines that vary in the script and the folder
// expected from them.
struct RegCase {
  const char* name;
  const char* files;
  const char* expected;
};

TEST(ScriptWinTest, DefaultFolderFromTheRegistry) {
  const char* key = "Software\\Tidewright Tests\\DefaultFolder";
  test::RegistryOverride dir(HKEY_CURRENT_USER, key, "Dir");
  test::RegistryOverride expandable(HKEY_CURRENT_USER, key, "Exp");
  test::RegistryOverride number(HKEY_CURRENT_USER, key, "Num");
  test::RegistryOverride unnamed(HKEY_CURRENT_USER, key, "");
  ASSERT_TRUE(dir.setString("D:\\Reg\\Dir\\"));
  ASSERT_TRUE(expandable.setString("%SystemRoot%\\Exp", REG_EXPAND_SZ));
  ASSERT_TRUE(number.setDword(5));
  ASSERT_TRUE(unnamed.setString("E:\\Unnamed"));
  const RegCase cases[] = {
      {"a string value", "DF_VALUE=Dir", "D:\\Reg\\Dir\\"},
      {"an expandable string as stored", "DF_VALUE=Exp", "%SystemRoot%\\Exp"},
      {"the key's default value", "", "E:\\Unnamed"},
      {"not a string: DF_ERSATZ", "DF_VALUE=Num", "C:\\Ersatz"},
      {"a missing value: DF_ERSATZ", "DF_VALUE=Missing", "C:\\Ersatz"},
  };
  for (const auto& c : cases) {
    // DF_ROOT is HKEY_CURRENT_USER as a signed 32-bit number: 0x80000001 is -2147483647. A case
    // with empty files has no DF_VALUE line, which selects the key's unnamed value.
    std::string script = std::string("[Files]\r\nDefaultFolder=**reg\r\nDF_ROOT=-2147483647\r\nDF_PATH=") + key +
                         "\r\nDF_ERSATZ=C:\\Ersatz\r\n" + c.files + "\r\n";
    SetupSettings s = SetupSettings::read(SetupScript::parse(script), Win32RegistryReader(), "C:\\Current");
    EXPECT_EQ(s.Files.DefaultFolder, c.expected) << c.name;
  }
  // A key that cannot be opened, and a number that is no predefined root.
  for (const char* files : {"DF_ROOT=-2147483647\r\nDF_PATH=Software\\Tidewright Tests\\None",
                            "DF_ROOT=12345\r\nDF_PATH=Software\\Tidewright Tests\\DefaultFolder"}) {
    // With no DF_ERSATZ in these scripts, the current folder given to read is the last resort.
    std::string script = std::string("[Files]\r\nDefaultFolder=**reg\r\n") + files + "\r\n";
    EXPECT_EQ(SetupSettings::read(SetupScript::parse(script), Win32RegistryReader(), "C:\\Current").Files.DefaultFolder,
              "C:\\Current") << files;
  }
  // The overrides are still alive here. Their destructors find no key and return, or create it
  // again to restore a value that was there before.
  RegDeleteKeyA(HKEY_CURRENT_USER, key);
}

TEST(ScriptWinTest, ALanguageFileHeldExclusivelyGives1026) {
  test::TempFolder dir;
  const std::string path = dir / "setup.lng";
  test::writeFile(path, "OK\r\nInfo\r\n");
  // Share mode 0 makes every other open of the file fail until this handle is closed.
  HANDLE held = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  LanguageTable table;
  table.setText(1, "before");
  EXPECT_EQ(LoadLanguageTable(path, table), kLanguageReadFailed);
  // The failed load must leave the earlier texts in place.
  EXPECT_EQ(table.text(1), "before");
  CloseHandle(held);
  EXPECT_EQ(LoadLanguageTable(path, table), kLanguageLoaded);
  EXPECT_EQ(table.text(1), "OK");
}

}  // namespace
}  // namespace tw
