/*
 * Exercises the deployment log from its text helpers up to its behaviour on disk. A log is opened
 * at a given path or at a stamped default name, writes its header, then adds one line of six
 * tab-separated fields per call. Most checks read the file back through parseDeploymentLog, so
 * writer and parser are tested against each other. The file fixture supplies a temp folder and a
 * clock that the test moves by hand, which makes each time stamp exact. The last test runs the log
 * on a disk with no room left.
 */
#include "install/deployment_log.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

#include "support/plant_link.h"
#include "support/temp_folder.h"
#include "util/file_io.h"
#include "util/text.h"

#ifndef _WIN32
#include <sys/mount.h>
#endif

namespace tw {
namespace {

struct TimeCase {
  int64_t ms;
  const char* text;
};

// Each expected text pins a calendar edge. Adding 86399999 to a midnight gives the last
// millisecond of that day, so one case more or less by 1 ms crosses into the next date.
TEST(DeploymentLogTest, TimesAreUtcIso8601WithMilliseconds) {
  const TimeCase cases[] = {
      {0, "1970-01-01T00:00:00.000Z"},
      {951782400000 + 86399999, "2000-02-29T23:59:59.999Z"},  // a leap day of a 400-year leap year
      {951868800000, "2000-03-01T00:00:00.000Z"},
      {4107542400000 - 1, "2100-02-28T23:59:59.999Z"},  // 2100 is no leap year
      {4107542400000, "2100-03-01T00:00:00.000Z"},
      {1798208645045, "2026-12-25T14:24:05.045Z"},
      {1798761599000, "2026-12-31T23:59:59.000Z"},
      {253402300799999, "9999-12-31T23:59:59.999Z"},  // days past what 32 bits hold in ms
  };
  for (const TimeCase& c : cases) EXPECT_EQ(formatUtcTime(c.ms), c.text) << c.ms;
}

TEST(DeploymentLogTest, TheSystemClockIsNowInUtc) {
  // A coarse check that the seam's default is the real clock: after 2024, before 2100.
  int64_t now = systemUtcMilliseconds();
  // The bounds also pin the unit: a clock that returned seconds would give about 1.7 billion, far
  // below the lower limit.
  EXPECT_GT(now, 1704067200000);
  EXPECT_LT(now, 4102444800000);
}

TEST(DeploymentLogTest, EscapingRoundTripsAndNeverLeavesASplitter) {
  // The fields with literal backslashes matter as much as the control characters. A backslash
  // followed by the letter t must come back as those two characters and not as a tab, which works
  // only if backslashes are escaped too.
  const std::string fields[] = {"",       "plain",   "a\tb",     "line\r\nnext", "C:\\x\\",
                                "\\t raw", "\\\\n",  "\t\t\r\n\\", "end\\"};
  for (const std::string& f : fields) {
    std::string e = escapeLogField(f);
    EXPECT_EQ(e.find_first_of("\t\r\n"), std::string::npos) << e;
    EXPECT_EQ(unescapeLogField(e), f) << e;
  }
  // Pins the written form: tab, backslash, carriage return and line feed each become a backslash
  // and one more character.
  EXPECT_EQ(escapeLogField("a\tb\\c\r\n"), "a\\tb\\\\c\\r\\n");
  // A backslash with nothing after it, or before a character that is no known escape, is an error
  // and is not passed through as plain text.
  for (const char* bad : {"\\", "a\\x", "\\0"}) EXPECT_THROW(unescapeLogField(bad), Error) << bad;
}

// The clock lambda reads the member through this, so changing now in a test changes the stamp of
// the next line. The path is built from temp and must stay declared after it, since members are
// initialized in declaration order.
class DeploymentLogFileTest : public ::testing::Test {
 protected:
  test::TempFolder temp;
  std::string path = temp / "setup.log";
  int64_t now = 1798208645045;  // 2026-12-25T14:24:05.045Z
  UtcClock clock = [this] { return now; };
};

TEST_F(DeploymentLogFileTest, HeaderThenALinePerCallVisibleAtOnce) {
  DeploymentLog log;
  log.open(path, clock);
  // The header is written by open itself, so a log with no entries is already a whole log and
  // parses to an empty list.
  EXPECT_EQ(test::readFile(path), "time\tphase\taction\ttarget\tresult\tdetail\r\n");
  EXPECT_TRUE(parseDeploymentLog(test::readFile(path)).empty());

  log.write("files", "copy", "C:\\Program Files\\Hello\\hello.exe", "ok", "12345 bytes");
  // Read by another opener while the log is still open: the line is already in the file.
  std::vector<DeploymentLogEntry> seen = parseDeploymentLog(test::readFile(path));
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].time, "2026-12-25T14:24:05.045Z");
  EXPECT_EQ(seen[0].phase, "files");
  EXPECT_EQ(seen[0].action, "copy");
  EXPECT_EQ(seen[0].target, "C:\\Program Files\\Hello\\hello.exe");
  EXPECT_EQ(seen[0].result, "ok");
  EXPECT_EQ(seen[0].detail, "12345 bytes");

  now += 1;
  // Written raw, this detail would break the entry into two lines and add a field. It comes back
  // unchanged below because the writer escapes it and the parser undoes that.
  log.write("messages", "ask", "", "yes", "Overwrite?\r\n\tC:\\a.txt");
  now += 1;
  // The detail argument is left out here. It is still written as an empty sixth field, as the
  // parser rejects a line with five.
  log.write("end", "exit", "", "0");
  seen = parseDeploymentLog(test::readFile(path));
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[1].time, "2026-12-25T14:24:05.046Z");
  EXPECT_EQ(seen[1].detail, "Overwrite?\r\n\tC:\\a.txt");
  EXPECT_EQ(seen[2].result, "0");
  EXPECT_EQ(seen[2].detail, "");
  log.close();
  EXPECT_EQ(parseDeploymentLog(test::readFile(path)).size(), 3u);
}

TEST_F(DeploymentLogFileTest, OpeningReplacesAnOldLog) {
  test::writeFile(path, "old content\r\nmore\r\n");
  DeploymentLog log;
  log.open(path, clock);
  log.write("a", "b", "c", "d", "e");
  log.close();
  // Had any old text stayed in front, the first line would not be the header and the parse would
  // throw.
  EXPECT_EQ(parseDeploymentLog(test::readFile(path)).size(), 1u);
}

TEST_F(DeploymentLogFileTest, TheDefaultPathIsStampedAndNeverAnOldLog) {
  // The name carries whole seconds only, so the 45 ms of now are dropped. Two runs in one second
  // therefore want the same name, which the numbered suffix resolves.
  EXPECT_EQ(defaultDeploymentLogPath(temp.path(), "Setup", now), temp / "Setup-20261225T142405Z.log");
  EXPECT_EQ(defaultDeploymentLogPath(temp.path(), "Setup", now, 3), temp / "Setup-20261225T142405Z-3.log");
  const std::string first = temp / "Setup-20261225T142405Z.log";
  test::writeFile(first, "an old log");
  // A folder takes a name as well as a file does.
  ASSERT_TRUE(createFolder(temp / "Setup-20261225T142405Z-2.log"));
  DeploymentLog log;
  // The plain name is held by a file and the one with -2 by a folder, so the search goes on to -3.
  log.openDefault(temp.path(), "Setup", now, clock);
  EXPECT_EQ(log.path(), temp / "Setup-20261225T142405Z-3.log");
  log.close();
  EXPECT_EQ(test::readFile(first), "an old log");
  EXPECT_EQ(test::readFile(temp / "Setup-20261225T142405Z-3.log"), std::string(kDeploymentLogHeader) + "\r\n");
}

// Another user's links at the names the next run will choose, to a file of theirs and to a
// name that does not exist yet: the log goes under the first name no one holds, through none.
TEST_F(DeploymentLogFileTest, TheDefaultLogIsNeverWrittenThroughALink) {
  const std::string theirs = temp / "theirs.txt";
  test::writeFile(theirs, "their bytes");
  test::PlantedLink first(theirs, temp / "Setup-20261225T142405Z.log");
  // This link leads nowhere, so a check that follows links would report the name as free, and
  // creating the file would then make made-by-the-log.txt at the far end.
  test::PlantedLink second(temp / "made-by-the-log.txt", temp / "Setup-20261225T142405Z-2.log");
  ASSERT_TRUE(first.ok());
  ASSERT_TRUE(second.ok());
  DeploymentLog log;
  log.openDefault(temp.path(), "Setup", now, clock);
  EXPECT_EQ(log.path(), temp / "Setup-20261225T142405Z-3.log");
  log.write("setup", "start", "x", "ok");
  log.close();
  EXPECT_EQ(test::readFile(theirs), "their bytes");
  EXPECT_FALSE(pathExists(temp / "made-by-the-log.txt"));
  EXPECT_EQ(parseDeploymentLog(test::readFile(log.path())).size(), 1u);
}

TEST_F(DeploymentLogFileTest, OpenAndWriteFailuresNameTheFile) {
  DeploymentLog log;
  const std::string missing = temp / "no\\such\\folder\\setup.log";
  try {
    log.open(missing, clock);
    ADD_FAILURE() << "no error";
  } catch (const IoError& e) {
    EXPECT_EQ(e.path(), missing);
  }
  // A failed open leaves the log closed, and writing to a closed log throws instead of silently
  // losing the line.
  EXPECT_FALSE(log.isOpen());
  EXPECT_THROW(log.write("a", "b", "c", "d"), IoError);
}

TEST(DeploymentLogParseTest, RejectsWhatIsNotAWholeLog) {
  const std::string header = std::string(kDeploymentLogHeader) + "\r\n";
  struct Case {
    std::string content;
    const char* messagePart;
  } cases[] = {
      {"", "line 1"},
      {"time\tphase\r\n", "line 1"},
      {header + "t\tp\ta\tx\tr\td", "line 2: no line end"},
      {header + "t\tp\ta\tx\tr\r\n", "line 2: 5 fields"},
      {header + "t\tp\ta\tx\tr\td\te\r\n", "line 2: 7 fields"},
      {header + "t\tp\ta\tx\tr\td\r\nt\tp\ta\\q\tx\tr\td\r\n", "line 3: field 3"},
  };
  for (const Case& c : cases) {
    try {
      parseDeploymentLog(c.content);
      ADD_FAILURE() << "no error for " << c.content;
    } catch (const Error& e) {
      EXPECT_NE(std::string(e.what()).find(c.messagePart), std::string::npos) << e.what();
    }
  }
  // A bare line feed is accepted as a line end as well, in the header and in entries.
  EXPECT_EQ(parseDeploymentLog(std::string(kDeploymentLogHeader) + "\nt\tp\ta\tx\tr\td\n").size(), 1u);
}

// A disk that fills up under the log: natively a 256 KiB tmpfs the test mounts itself (as
// root), under Wine drive T:, which the full_disk_drive fixture maps to such a tmpfs.
TEST(DeploymentLogFullDiskTest, AFailedWriteIsReportedAndLeavesWholeLines) {
  std::string dir;
#ifdef _WIN32
  if (!folderExists("T:\\")) GTEST_SKIP() << "no drive T: (the full_disk_drive fixture maps it to a small tmpfs)";
  dir = createUniqueFolder("T:\\", "dlog-");
#else
  test::TempFolder temp;
  // The path goes straight to mount and umount, which need the system's own separators.
  dir = replaceAll(temp / "full", "\\", "/");
  createFolder(dir);
  if (mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=256k") != 0)
    GTEST_SKIP() << "cannot mount a tmpfs at " << dir << " (" << std::strerror(errno) << "); needs root";
  // Declared after temp and so destroyed before it: the tmpfs is unmounted before the folder it
  // sits in is removed, also when an assertion leaves the test early.
  struct Unmount {
    std::string at;
    ~Unmount() { umount(at.c_str()); }
  } unmount{dir};
  // Added only after unmount has copied the path. From here dir ends in a separator, as the file
  // name is appended directly.
  dir += "/";
#endif
  const std::string path = dir + "setup.log";
  {
    DeploymentLog log;
    log.open(path, [] { return int64_t{0}; });
    log.write("files", "copy", "a.txt", "ok");
    // Fill the rest of the disk.
    {
      File filler = File::open(dir + "filler.bin", OpenMode::Create);
      const std::string chunk(4096, 'x');
      try {
        // The loop would write about 4 MB, sixteen times the 256 KiB of the tmpfs, so reaching its
        // end means that the disk has no such limit.
        for (int i = 0; i < 1000; ++i) filler.write(chunk);
        FAIL() << "the disk did not fill";
      } catch (const IoError& e) {
        ASSERT_TRUE(e.diskFull()) << e.what();
      }
    }
    try {
      // At 20000 bytes the line is longer than several filler chunks, so it cannot slip into a
      // little space left over at the end of the log.
      log.write("files", "copy", "b.txt", "ok", std::string(20000, 'd'));
      ADD_FAILURE() << "no error";
    } catch (const IoError& e) {
      EXPECT_TRUE(e.diskFull()) << e.what();
      EXPECT_EQ(e.path(), path);
    }
    // Unlike a failed open, a failed write keeps the log open, so later lines can still be tried.
    EXPECT_TRUE(log.isOpen());
    // A cut-off line would make the parser throw for its missing line end, so getting exactly one
    // entry shows that nothing of the failed line stayed behind.
    std::vector<DeploymentLogEntry> seen = parseDeploymentLog(test::readFile(path));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].target, "a.txt");
    log.close();
  }
#ifdef _WIN32
  removeFolderTree(dir);
#endif
}

}  // namespace
}  // namespace tw
