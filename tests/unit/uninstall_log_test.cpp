#include "install/uninstall_log.h"

#include <gtest/gtest.h>

#include <utility>

#include "support/temp_folder.h"

namespace tw {
namespace {

using test::readFile;
using test::TempFolder;

// The path stands in the line unchanged, quotes and commas included, so reading it back needs no
// unescaping. An empty line and one that starts as a registry line are not file lines.
TEST(UninstallLogLines, FileLineRoundTrip) {
  for (const char* path : {"C:\\Program Files\\App\\app.exe", "C:\\a \"quoted\", \"name\".txt", "\\\\server\\share\\x"}) {
    SCOPED_TRACE(path);
    std::string line = formatFileLine(path);
    EXPECT_EQ(line, path) << "written as it comes, nothing quoted";
    EXPECT_EQ(parseFileLine(line), std::optional<std::string>(path));
  }
  EXPECT_EQ(parseFileLine(""), std::nullopt);
  EXPECT_EQ(parseFileLine("*reg: \"HKEY_LOCAL_MACHINE\", \"P\", \"Software\\MyApp\""), std::nullopt);
}

TEST(UninstallLogLines, FolderLineRoundTrip) {
  EXPECT_EQ(formatFolderLine("C:\\App\\Samples\\Output"), "*dir: C:\\App\\Samples\\Output");
  EXPECT_EQ(parseFolderLine("*dir: C:\\App\\Out"), std::optional<std::string>("C:\\App\\Out"));
  EXPECT_EQ(parseFileLine("*dir: C:\\App\\Out"), std::nullopt) << "never taken for a file";
  for (const char* other : {"*dir: ", "*dir:C:\\App", "C:\\App\\a.exe", ""}) EXPECT_EQ(parseFolderLine(other), std::nullopt) << other;
}

// Header lines are numbered from 1: the fixed version 501, the appname, then the command, which
// may be empty. parseHeader refuses any other version.
TEST(UninstallLogLines, Header) {
  UninstallLogHeader h{"My App", "cmd /c stop.bat"};
  EXPECT_EQ(formatHeaderLine(1, h), "501");
  EXPECT_EQ(formatHeaderLine(2, h), "My App");
  EXPECT_EQ(formatHeaderLine(3, h), "cmd /c stop.bat");
  std::optional<UninstallLogHeader> back = parseHeader("501", "My App", "");
  ASSERT_TRUE(back);
  EXPECT_EQ(back->appname, "My App");
  EXPECT_EQ(back->runBeforeUninstall, "");
  EXPECT_EQ(parseHeader("500", "My App", ""), std::nullopt);
}

TEST(UninstallLogLines, TheLanguageFileIsTheLogsNameWithLng) {
  const std::pair<const char*, const char*> cases[] = {
      {"C:\\App\\uninstall.uni", "C:\\App\\uninstall.lng"},
      {"C:\\App\\UNINSTALL.UNI", "C:\\App\\UNINSTALL.lng"},
      {"C:\\App\\undo", "C:\\App\\undo.lng"},                  // no extension
      {"C:\\My.App\\undo", "C:\\My.App\\undo.lng"},            // a dot in a folder is no extension
      {"C:\\App\\setup.log.uni", "C:\\App\\setup.log.lng"},
      {"C:\\App\\undo.LNG", "C:\\App\\undo.LNG.lng"},          // never the log itself
      {"C:\\App\\.uni", "C:\\App\\.uni.lng"},
  };
  for (const auto& [log, language] : cases) EXPECT_EQ(languageFileFor(log), language) << log;
}

// Exactly one backslash joins the two parts, also when the folder is a drive root that already
// ends in one. The file name may bring a subfolder of its own.
TEST(UninstallLogWriter, PathFor) {
  EXPECT_EQ(UninstallLog::pathFor("C:\\App", "uninstall.uni"), "C:\\App\\uninstall.uni");
  EXPECT_EQ(UninstallLog::pathFor("C:\\", "uninstall.uni"), "C:\\uninstall.uni");
  EXPECT_EQ(UninstallLog::pathFor("C:\\App", "logs\\setup.log"), "C:\\App\\logs\\setup.log");
}

// Created anew with its header, its folder made, every line ended by CR LF.
TEST(UninstallLogWriter, WritesHeaderAndLines) {
  TempFolder dir;
  std::string path = UninstallLog::pathFor(dir / "App", "logs\\setup.log");
  test::writeFile(dir / "stale.uni", "");
  UninstallLog log;
  ASSERT_TRUE(log.open(path, UninstallLogHeader{"App", ""}));
  log.writeLine(formatFileLine("C:\\App\\a.exe"));
  log.writeLine("C:\\App\\b.dll");
  log.close();
  EXPECT_FALSE(log.failed());
  // The third line is empty because the header has no command; it must still be written, or the
  // first file would be read as the command.
  EXPECT_EQ(readFile(path), "501\r\nApp\r\n\r\nC:\\App\\a.exe\r\nC:\\App\\b.dll\r\n");
  // Opened again, it starts over.
  ASSERT_TRUE(log.open(path, UninstallLogHeader{"App", "x"}));
  log.close();
  EXPECT_EQ(readFile(path), "501\r\nApp\r\nx\r\n");
}

// The earlier log's lines follow this run's, but not those written again (in any case), and the
// digest covers them.
TEST(UninstallLogWriter, CarriesOverTheLinesThisRunDoesNotWrite) {
  TempFolder dir;
  const std::string path = dir / "uninstall.uni";
  const std::string earlier = "501\r\nApp\r\n\r\nC:\\APP\\a.exe\r\nC:\\App\\old.txt\r\n\r\n*dir: C:\\App\\Out\n";
  std::optional<std::vector<std::string>> body = UninstallLog::bodyOf(earlier);
  ASSERT_TRUE(body);
  EXPECT_EQ(*body, (std::vector<std::string>{"C:\\APP\\a.exe", "C:\\App\\old.txt", "*dir: C:\\App\\Out"}));
  EXPECT_EQ(UninstallLog::bodyOf("500\r\nApp\r\n\r\nC:\\App\\a.exe\r\n"), std::nullopt);
  EXPECT_EQ(UninstallLog::bodyOf(""), std::nullopt);

  UninstallLog log;
  ASSERT_TRUE(log.open(path, UninstallLogHeader{"App", ""}));
  log.carryOver(*body);
  log.writeLine("C:\\App\\a.exe");
  log.writeLine("C:\\App\\new.txt");
  log.writeCarriedLines();
  const std::string digest = log.digest();
  log.writeCarriedLines();  // once only
  log.close();
  const std::string bytes = readFile(path);
  EXPECT_EQ(bytes, "501\r\nApp\r\n\r\nC:\\App\\a.exe\r\nC:\\App\\new.txt\r\nC:\\App\\old.txt\r\n*dir: C:\\App\\Out\r\n");
  EXPECT_EQ(digest, sha256Hex(bytes));

  // A run that ends early carries them over as it closes.
  ASSERT_TRUE(log.open(path, UninstallLogHeader{"App", ""}));
  log.carryOver({"C:\\App\\old.txt"});
  log.close();
  EXPECT_EQ(readFile(path), "501\r\nApp\r\n\r\nC:\\App\\old.txt\r\n");
}

// A log that cannot be created (its name is the destination folder itself) stays closed; the
// writes after it change nothing.
TEST(UninstallLogWriter, CannotBeCreated) {
  TempFolder dir;
  UninstallLog log;
  EXPECT_FALSE(log.open(UninstallLog::pathFor(dir / "App", ""), UninstallLogHeader{"App", ""}));
  EXPECT_TRUE(log.failed());
  EXPECT_FALSE(log.isOpen());
  // Nothing is expected of these two calls except that they return normally on a log that never
  // opened.
  log.writeLine("C:\\App\\a.exe");
  log.close();
}

}  // namespace
}  // namespace tw
