// A package with Rollback=1 whose run ends aborted, without a person: the machine is taken in a
// snapshot before the run and compared after it, and must be as it was, the product's earlier
// files, values and variable included; the deployment log tells the abort and the rollback.
#include <windows.h>
#include <shlobj.h>

#include <algorithm>
#include <iterator>

#include <gtest/gtest.h>

#include "machine_snapshot.h"
#include "unattended_fixture.h"
#include "util/file_io.h"
#include "util/text.h"

namespace tw::test {
namespace {

using Strings = std::vector<std::string>;

// Bytes LZMA2 compresses (words from a short list, in an order of their own per seed), so that a
// changed byte of the stream makes its decoder fail, not a stored copy go wrong unseen.
std::string wordBytes(size_t size, uint32_t seed) {
  static const char* const kWords[] = {"setup ", "folder ", "value ", "entry ", "block ", "file ", "key ", "run "};
  std::string s;
  while (s.size() < size) {
    seed = seed * 1103515245u + 12345u;
    s += kWords[(seed >> 16) % 8];
  }
  s.resize(size);
  return s;
}

// The files DamagedLaterBlock adds to Core, in its order; each fills one block.
constexpr const char* kBlockFiles[] = {"a.bin", "b.bin", "c.bin"};
constexpr uint32_t kSmallBlock = 64 * 1024;

// How the run comes to its abort.
enum class Abort {
  DamagedChunk,  // the data archive's block is damaged: the first file cannot be written
  // Core's files lie in blocks of their own, decoded ahead on worker threads; the block of the
  // last one is damaged: the files before it are written, then the run ends at that one.
  DamagedLaterBlock,
  DiskFull,      // a file larger than the small drive W: holds, its size stated too small
  RegistryRoot,  // a registry entry without a root, answered No: the setup closes down
  FileInUse,     // a file held open is replaced at the restart, then the registry ends the run
};

struct RollbackCase {
  const char* name;
  Abort abort;
  DWORD exitCode;
  // A line of the log that shows the run got where the case says: phase, action, result.
  std::string phase, action, result;
};
void PrintTo(const RollbackCase& c, std::ostream* os) { *os << c.name; }

class UnattendedRollback : public UnattendedFixture, public ::testing::WithParamInterface<RollbackCase> {};

TEST_P(UnattendedRollback, LeavesTheMachineAsItWas) {
  const RollbackCase& c = GetParam();
  ProductOptions o;
  Files files = productFiles();
  std::string arguments = "/VERYSILENT /NORESTART /NAME=\"Ann Example\" /LOG=" + inQuotes(logFile);
  std::string folder = work / "Program";
  if (c.abort == Abort::DiskFull) {
    ULARGE_INTEGER available = {}, total = {}, totalFree = {};
    if (!GetDiskFreeSpaceExA("W:\\", &available, &total, &totalFree) || total.QuadPart > 4 * 1024 * 1024)
      GTEST_SKIP() << "W: is not the small drive of space_drives.sh";
    o.extraCoreLines = {"\"%componentdir%\\big.bin\", \"big.bin\"=1000"};
    std::string big(3 * 1024 * 1024, '\0');
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7919 >> 5);
    files.push_back({"%componentdir%\\big.bin", big});
    folder = "W:";
    arguments += " /DIR=W:\\Quietly";
  }
  if (c.abort == Abort::FileInUse) o.coreFlags = "1100";
  if (c.abort == Abort::DamagedLaterBlock) {
    // First in the archive, each in a block of its own; the product's small files share the last.
    Files blocks;
    for (uint32_t i = 0; i < std::size(kBlockFiles); ++i) {
      const std::string name = kBlockFiles[i];
      o.extraCoreLines.push_back("\"%componentdir%\\" + name + "\", \"" + name + "\"=1000");
      blocks.push_back({"%componentdir%\\" + name, wordBytes(kSmallBlock, i + 1)});
    }
    files.insert(files.begin(), blocks.begin(), blocks.end());
    solidBlockLimit = kSmallBlock;
    damagedEntry = std::size(kBlockFiles) - 1;
  }
  std::vector<std::string> script = rollbackScript(o);
  if (c.abort == Abort::RegistryRoot || c.abort == Abort::FileInUse) {
    for (std::string& line : script)
      if (line == "Regs=2") line = "Regs=3";
    for (const char* line : {"[Reg3]", "Method=ADDKEY", "PATH=Software\\TidewrightUnattendedTest\\Other", "NAME=x"})
      script.push_back(line);
  }
  const std::string exe = package(script, files, c.abort == Abort::DamagedChunk || c.abort == Abort::DamagedLaterBlock);
  if (c.abort != Abort::DiskFull) makeEarlierState();
  // Without an uninstaller in the Windows folder the run copies one, and takes it away again.
  const std::string uninstaller = shellFolder(CSIDL_WINDOWS) + "\\unmarlowen.exe";
  if (c.abort == Abort::DamagedChunk) DeleteFileA(uninstaller.c_str());
  HANDLE held = INVALID_HANDLE_VALUE;
  if (c.abort == Abort::FileInUse) {
    held = CreateFileA((dest + "\\core.txt").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
  }
  const std::vector<SnapshotPlace> places = machinePlaces(folder, true);
  const Snapshot before = takeSnapshot(places);

  const DWORD code = run(exe, arguments);
  if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
  EXPECT_EQ(code, c.exitCode);
  EXPECT_EQ(leftSince(before, places, true), Strings{});

  const Log log = readLog(logFile);
  bool reached = false;
  for (const DeploymentLogEntry& e : log) reached = reached || (e.phase == c.phase && e.action == c.action && e.result == c.result);
  EXPECT_TRUE(reached) << c.phase << " " << c.action << " " << c.result << " not in:\n" << describe(log);
  const Log rolledBack = linesOf(log, "rollback", "roll-back");
  ASSERT_EQ(rolledBack.size(), 1u) << describe(log);
  EXPECT_EQ(rolledBack[0].result, "ok") << describe(log);
  for (const DeploymentLogEntry& e : log)
    if (e.phase == "rollback") {
      EXPECT_EQ(e.result, "ok") << e.action << " " << e.target << ": " << e.detail;
    }
  EXPECT_FALSE(linesOf(log, "rollback", "remove").empty()) << "the run's files were removed: " << describe(log);
  if (c.abort == Abort::FileInUse) {
    EXPECT_EQ(linesOf(log, "rollback", "withdraw-restart").size(), 1u) << describe(log);
  }
  if (c.abort == Abort::DamagedLaterBlock) {
    // The damage came up at its own entry, after the ones before it were written; the rollback
    // took those away (what the damaged entry left, if anything, the snapshot shows gone).
    Strings written, removed;
    for (const DeploymentLogEntry& e : linesOf(log, "files", "write"))
      if (e.result == "ok") written.push_back(asciiLower(e.target));
    for (const DeploymentLogEntry& e : linesOf(log, "rollback", "remove")) removed.push_back(asciiLower(e.target));
    const std::string d = asciiLower(dest);
    EXPECT_EQ(written, (Strings{d + "\\core.txt", d + "\\a.bin", d + "\\b.bin"})) << describe(log);
    for (const char* name : {"a.bin", "b.bin"})
      EXPECT_NE(std::find(removed.begin(), removed.end(), d + "\\" + name), removed.end()) << name << ":\n" << describe(log);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Aborts, UnattendedRollback,
    ::testing::Values(RollbackCase{"DamagedChunk", Abort::DamagedChunk, kFatalError, "files", "message", "OK"},
                      RollbackCase{"DamagedLaterBlock", Abort::DamagedLaterBlock, kFatalError, "files", "message", "OK"},
                      RollbackCase{"DiskFull", Abort::DiskFull, kFatalError, "files", "message", "OK"},
                      RollbackCase{"RegistryRoot", Abort::RegistryRoot, kFatalError, "registry", "message", "No"},
                      RollbackCase{"FileInUse", Abort::FileInUse, kFatalError, "files", "replace-at-restart",
                                   "scheduled"}),
    [](const ::testing::TestParamInfo<RollbackCase>& row) { return std::string(row.param.name); });

// The same package completed: what it set aside goes, nothing of ".tw-undo" stays, and the
// earlier files it replaced are the new ones.
class Rollback : public UnattendedFixture {};

TEST_F(Rollback, APackageThatCompletesKeepsNothingAside) {
  const std::string exe = package(rollbackScript(), productFiles());
  makeEarlierState();
  EXPECT_EQ(run(exe, "/VERYSILENT /NAME=\"Ann Example\" /LOG=" + inQuotes(logFile)), kInstalled);
  EXPECT_EQ(readFile(dest + "\\core.txt"), "core: the program");
  EXPECT_NE(readFile(dest + "\\quietly.ini").find("Name=Ann Example"), std::string::npos);
  for (const FolderEntry& e : listFolder(dest)) EXPECT_EQ(e.name.find(".tw-undo"), std::string::npos) << e.name;
  EXPECT_TRUE(linesOf(readLog(logFile), "rollback", "roll-back").empty());
}

}  // namespace
}  // namespace tw::test
