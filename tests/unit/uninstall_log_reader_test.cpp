#include "uninstall/uninstall_log_reader.h"

#include <gtest/gtest.h>

#include "install/uninstall_log.h"
#include "script/script_value.h"
#include "support/temp_folder.h"
#include "util/sha256.h"

namespace tw {
namespace {

// A full path is a drive letter, a colon, a slash of either kind and then parts that are not
// empty. Anything the system would resolve or rewrite is refused, such as dot parts, trailing dots
// or spaces, wildcards and stream names, so that the string names exactly one file.
TEST(UninstallLogReaderTest, FullLocalPaths) {
  struct Case {
    const char* path;
    bool full;
  };
  const Case cases[] = {
      {"C:\\Program Files\\Hello\\hello.exe", true},
      {"c:\\a", true},
      {"D:/Games/x.dat", true},
      {"C:\\Hello\\samples/colours.ini", true},
      {"hello.exe", false},
      {"Docs\\readme.txt", false},
      {"\\Hello\\hello.exe", false},           // the current drive's root
      {"C:hello.exe", false},                  // the current folder of drive C
      {"\\\\server\\share\\hello.exe", false}, // not local
      {"\\\\?\\C:\\Hello\\hello.exe", false},
      {"C:\\", false},                         // the root itself
      {"C:\\Hello\\..\\Windows\\win.ini", false},
      {"C:\\Hello\\.\\hello.exe", false},
      {"C:\\Hello\\\\hello.exe", false},
      {"C:\\Hello\\", false},
      {"C:\\Windows.\\win.ini", false},        // the system drops the dot: not as written
      {"C:\\Hello\\hello.exe ", false},
      {"C:\\Hello\\hello.exe:stream", false},
      {"C:\\Hello\\*.exe", false},
      {"1:\\Hello\\x", false},
  };
  for (const Case& c : cases) EXPECT_EQ(isFullLocalPath(c.path), c.full) << c.path;
  // Well formed but 263 characters long, so it is refused for its length alone.
  EXPECT_FALSE(isFullLocalPath("C:\\" + std::string(260, 'a')));
}

TEST(UninstallLogReaderTest, HeaderAndBodyLinesOfEveryKind) {
  const std::string log =
      "501\r\nHello\r\nC:\\Hello\\bye.exe /quiet\r\n"
      "C:\\Hello\\hello.exe\r\n"
      "\r\n"  // an INI entry without a file
      "*reg: \"HKEY_CURRENT_USER\", \"P\", \"Software\\Hello\"\r\n"
      "*reg: \", \"hkey_local_machine\", \"K\", \"Software\\Hello\", \"\", \"reg_sz\", \"1\"\r\n"
      "*reg: \", \"HKEY_USERS\", \"K\", \"\\Software\\Hello\", \"Path\", \"reg_sz\", \"a\", \"b\"\r\n"
      "*reg: \"HKEY_CURRENT_USER\", \"X\", \"Software\\Hello\"\r\n"
      "*reg: \"HKEY_CURRENT_USER\", \"P\", \"\"\r\n"
      "readme.txt\r\n"
      "*dir: C:\\Hello\\Samples\\Output\r\n"
      "*dir: Output\r\n"
      "C:\\Hello\\last.txt";  // no line end
  LogReadResult r = readUninstallLog(log);
  ASSERT_EQ(r.status, LogReadStatus::Read);
  EXPECT_EQ(r.contents.header.appname, "Hello");
  EXPECT_EQ(r.contents.header.runBeforeUninstall, "C:\\Hello\\bye.exe /quiet");
  const std::vector<LogEntry>& b = r.contents.body;
  ASSERT_EQ(b.size(), 10u);
  EXPECT_EQ(b[0].kind, LogEntryKind::File);
  EXPECT_EQ(b[0].path, "C:\\Hello\\hello.exe");
  EXPECT_EQ(b[0].line, 4);
  EXPECT_EQ(b[1].kind, LogEntryKind::RegistryKey);
  EXPECT_EQ(b[1].line, 6);
  EXPECT_EQ(b[1].root, kRootCurrentUser);
  EXPECT_EQ(b[1].path, "Software\\Hello");
  EXPECT_EQ(b[2].kind, LogEntryKind::RegistryValue);
  EXPECT_EQ(b[2].root, kRootCurrentUser) << "a lower-case root is another name, as the setup took it";
  EXPECT_EQ(b[2].name, "");
  EXPECT_EQ(b[3].kind, LogEntryKind::RegistryValue);
  EXPECT_EQ(b[3].root, kRootCurrentUser);  // HKEY_USERS: written below HKEY_CURRENT_USER
  EXPECT_EQ(b[3].path, "Software\\Hello");  // one leading backslash dropped, as the setup opened it
  EXPECT_EQ(b[3].name, "Path");
  EXPECT_EQ(b[4].kind, LogEntryKind::Unparsable);
  EXPECT_EQ(b[5].kind, LogEntryKind::Unparsable) << "an empty path would name the root";
  EXPECT_EQ(b[6].kind, LogEntryKind::NotFullPath);
  EXPECT_EQ(b[6].text, "readme.txt");
  EXPECT_EQ(b[7].kind, LogEntryKind::Folder);
  EXPECT_EQ(b[7].path, "C:\\Hello\\Samples\\Output");
  EXPECT_EQ(b[8].kind, LogEntryKind::NotFullPath) << "a folder's path follows a file's rule";
  EXPECT_EQ(b[9].kind, LogEntryKind::File);
  EXPECT_EQ(b[9].path, "C:\\Hello\\last.txt");
}

// An empty log and one with another version are told apart. For a foreign version the body stays
// empty even though a readable path follows, and the first line is kept for the caller. The
// version must match exactly: a space before 501 already makes it foreign.
TEST(UninstallLogReaderTest, ForeignAndEmptyLogs) {
  EXPECT_EQ(readUninstallLog("").status, LogReadStatus::Empty);
  LogReadResult foreign = readUninstallLog("500\r\nHello\r\n\r\nC:\\Hello\\hello.exe\r\n");
  EXPECT_EQ(foreign.status, LogReadStatus::ForeignVersion);
  EXPECT_EQ(foreign.firstLine, "500");
  EXPECT_TRUE(foreign.contents.body.empty());
  EXPECT_EQ(readUninstallLog(" 501\r\nHello\r\n").status, LogReadStatus::ForeignVersion);
  // Lines an editor saved with LF alone read the same.
  LogReadResult lf = readUninstallLog("501\nHello\n\nC:\\Hello\\hello.exe\n");
  ASSERT_EQ(lf.status, LogReadStatus::Read);
  ASSERT_EQ(lf.contents.body.size(), 1u);
  EXPECT_EQ(lf.contents.body[0].path, "C:\\Hello\\hello.exe");
}

// What the setup's writer puts down, the reader takes back, and the writer's fingerprint is
// that of the file's bytes.
TEST(UninstallLogReaderTest, TheWritersLogReadsBackWithItsFingerprint) {
  test::TempFolder dir;
  UninstallLog log;
  const std::string path = dir / "uninstall.uni";
  ASSERT_TRUE(log.open(path, {"Hello", ""}));
  log.writeLine(formatFileLine("C:\\Hello\\hello.exe"));
  log.writeLine(formatRegistryKeyLine({"HKEY_LOCAL_MACHINE", "Software\\MyApp"}));
  // An empty name stands for the key's default value, and the data holds the separator between
  // fields, the hardest case for reading the line back.
  log.writeLine(formatRegistryValueLine({"HKEY_CURRENT_USER", "Software\\MyApp", "", "reg_sz", "a\", \"b"}));
  // Taken while the log is still open. To equal the hash of the file it must cover the header
  // written by open() and every line end, not just the text given to writeLine.
  const std::string digest = log.digest();
  log.close();
  const std::string bytes = readWholeFile(path);
  EXPECT_EQ(digest, sha256Hex(bytes));
  LogReadResult r = readUninstallLog(bytes);
  ASSERT_EQ(r.status, LogReadStatus::Read);
  ASSERT_EQ(r.contents.body.size(), 3u);
  EXPECT_EQ(r.contents.body[0].kind, LogEntryKind::File);
  EXPECT_EQ(r.contents.body[1].kind, LogEntryKind::RegistryKey);
  EXPECT_EQ(r.contents.body[1].root, kRootLocalMachine);
  EXPECT_EQ(r.contents.body[2].kind, LogEntryKind::RegistryValue);
  EXPECT_EQ(r.contents.body[2].name, "");
}

}  // namespace
}  // namespace tw
