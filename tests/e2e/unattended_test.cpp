// Unattended installs as a deployment tool runs them, on a prefix with no display at all:
// setup.exe started with switches, then its exit code, the files, the registry and the
// deployment log checked. Any window or question the setup needed would fail here.
#include <windows.h>
#include <imagehlp.h>
#include <objbase.h>
#include <shlobj.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <regex>

#include "machine_snapshot.h"
#include "package/entry_digests.h"
#include "support/plant_link.h"
#include "unattended_fixture.h"
#include "util/file_io.h"
#include "util/registry_win32.h"
#include "util/sha256.h"
#include "util/shortcut_win32.h"
#include "util/text.h"

namespace tw::test {
namespace {

using Strings = std::vector<std::string>;

std::string fileName(const std::string& path) { return path.substr(path.find_last_of("\\/") + 1); }

// The first line names the program and the command line; the last gives the exit code.
void expectFrame(const Log& log, const std::string& exe, const std::string& arguments, DWORD code) {
  ASSERT_GE(log.size(), 2u) << describe(log);
  const DeploymentLogEntry& first = log.front();
  EXPECT_EQ(first.phase, "setup");
  EXPECT_EQ(first.action, "start");
  EXPECT_TRUE(equalsIgnoreCase(first.target, exe)) << first.target;
  EXPECT_EQ(first.result, "ok");
  EXPECT_NE(first.detail.find(arguments), std::string::npos) << first.detail;
  const DeploymentLogEntry& last = log.back();
  EXPECT_EQ(last.phase, "setup");
  EXPECT_EQ(last.action, "exit");
  EXPECT_EQ(last.result, toDecimal(code)) << describe(log);
  EXPECT_FALSE(last.target.empty()) << "the exit code's name";
  const std::regex time(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)");
  for (const DeploymentLogEntry& e : log) EXPECT_TRUE(std::regex_match(e.time, time)) << e.time;
}

std::string programFiles() {
  char b[MAX_PATH];
  DWORD n = ExpandEnvironmentStringsA("%ProgramFiles%", b, MAX_PATH);
  return n > 1 && n <= MAX_PATH ? std::string(b) : std::string();
}

// The environment itself: no display, so no top-level window can be made, while windows that
// only take messages can.
TEST(NoDisplay, TopLevelWindowsCannotBeMadeButMessageOnlyOnesCan) {
  char display[256];
  EXPECT_EQ(GetEnvironmentVariableA("DISPLAY", display, sizeof display), 0u) << display;
  HWND top = CreateWindowExA(0, "STATIC", "probe", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                             GetModuleHandleA(nullptr), nullptr);
  EXPECT_EQ(top, nullptr);
  if (top) DestroyWindow(top);
  HWND messageOnly = CreateWindowExA(0, "STATIC", "probe", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                     GetModuleHandleA(nullptr), nullptr);
  EXPECT_NE(messageOnly, nullptr);
  if (messageOnly) DestroyWindow(messageOnly);
}

class Unattended : public UnattendedFixture {};

// -- Bad command lines: nothing is installed, the log names the switch.

struct BadCase {
  const char* name;
  std::string arguments;
  std::string switchName;
  ProductOptions product;
};
void PrintTo(const BadCase& c, std::ostream* os) { *os << c.name; }

class UnattendedBadCommandLine : public UnattendedFixture, public ::testing::WithParamInterface<BadCase> {};

TEST_P(UnattendedBadCommandLine, EndsWith1639AndInstallsNothing) {
  const BadCase& c = GetParam();
  const std::string exe = product(c.product);
  const std::string arguments = "/VERYSILENT " + inQuotes("/LOG=" + logFile) + " " + c.arguments;
  EXPECT_EQ(run(exe, arguments), kBadCommandLine);
  EXPECT_FALSE(pathExists(dest));
  EXPECT_FALSE(pathExists(programs + kDefaultGroup));
  EXPECT_EQ(registryValue("Owner"), "<missing>");
  EXPECT_FALSE(win32::readRegistryString(HKEY_LOCAL_MACHINE, kProductEntry, "DisplayName"));
  const Log log = readLog(logFile);
  expectFrame(log, exe, c.arguments, kBadCommandLine);
  // A failed step names the switch at fault (the first line quotes the whole command line, so
  // it does not count).
  Log failed;
  for (size_t i = 1; i < log.size(); ++i)
    if (log[i].result == "failed") failed.push_back(log[i]);
  EXPECT_TRUE(mentions(failed, c.switchName)) << describe(log);
  EXPECT_TRUE(linesOf(log, "files", "write").empty()) << describe(log);
  EXPECT_EQ(tmpEntriesStartingWith("_mtwtmp."), Strings{});
}

ProductOptions nameRequired() {
  ProductOptions o;
  o.nameOptional = false;
  return o;
}

ProductOptions noCustomType() {
  ProductOptions o;
  o.customSupported = false;
  return o;
}

INSTANTIATE_TEST_SUITE_P(
    Switches, UnattendedBadCommandLine,
    ::testing::Values(BadCase{"UnknownSwitch", "/FROBNICATE", "/FROBNICATE", {}},
                      BadCase{"SwitchTwice", "/NOICONS /GROUP=A /noicons", "/NOICONS", {}},
                      BadCase{"DirWithoutValue", "/DIR=", "/DIR", {}},
                      BadCase{"TypeBogus", "/TYPE=bogus", "/TYPE", {}},
                      BadCase{"ComponentOutOfRange", "/COMPONENTS=9", "/COMPONENTS", {}},
                      BadCase{"ComponentZero", "/COMPONENTS=\"2,0\"", "/COMPONENTS", {}},
                      BadCase{"CustomWithoutCustomType", "/TYPE=custom", "/TYPE", noCustomType()},
                      BadCase{"RequiredNameMissing", "/COMPANY=Acme", "/NAME", nameRequired()}),
    [](const ::testing::TestParamInfo<BadCase>& row) { return std::string(row.param.name); });

// -- What the switches choose.

struct ChoiceCase {
  const char* name;
  std::string arguments;
  Strings components;
};
void PrintTo(const ChoiceCase& c, std::ostream* os) { *os << c.name; }

class UnattendedChoice : public UnattendedFixture, public ::testing::WithParamInterface<ChoiceCase> {};

TEST_P(UnattendedChoice, InstallsTheChosenComponentsAndTheRequiredOne) {
  const ChoiceCase& c = GetParam();
  const std::string exe = product();
  EXPECT_EQ(run(exe, "/VERYSILENT " + inQuotes("/LOG=" + logFile) + " " + c.arguments), kInstalled);
  EXPECT_EQ(installedComponents(), c.components);
  const Log log = readLog(logFile);
  expectFrame(log, exe, c.arguments, kInstalled);
  // Exactly the chosen files were written, and logged as written.
  Strings written;
  for (const DeploymentLogEntry& e : linesOf(log, "files", "write")) written.push_back(fileName(e.target));
  std::sort(written.begin(), written.end());
  Strings expected;
  for (const std::string& component : c.components) {
    expected.push_back(component == "Core" ? "core.txt" : component == "Docs" ? "doc.txt" : "extra.txt");
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(written, expected) << describe(log);
}

INSTANTIATE_TEST_SUITE_P(
    Components, UnattendedChoice,
    ::testing::Values(ChoiceCase{"NoSwitchIsTypical", "", {"Core", "Docs"}},
                      ChoiceCase{"Typical", "/TYPE=typical", {"Core", "Docs"}},
                      ChoiceCase{"MinimalInAnyCase", "/type=MINIMAL", {"Core"}},
                      ChoiceCase{"CustomTakesThePreChecked", "/TYPE=custom", {"Core", "Extras"}},
                      ChoiceCase{"OneNumberAndTheRequired", "/COMPONENTS=2", {"Core", "Docs"}},
                      ChoiceCase{"NumbersInAnyOrder", "/COMPONENTS=\"3,2\"", {"Core", "Docs", "Extras"}},
                      ChoiceCase{"TheRequiredAlone", "/COMPONENTS=1", {"Core"}}),
    [](const ::testing::TestParamInfo<ChoiceCase>& row) { return std::string(row.param.name); });

// -- Where it goes, and the shortcuts.

TEST_F(Unattended, DirTakesAPathVariable) {
  const std::string base = programFiles();
  ASSERT_FALSE(base.empty());
  const std::string there = base + "\\Quietly Elsewhere";
  removeFolderTree(there);
  const std::string exe = product();
  EXPECT_EQ(run(exe, "/VERYSILENT /LOG=" + inQuotes(logFile) + " /DIR=\"%programfiles%\\Quietly Elsewhere\""), kInstalled);
  EXPECT_EQ(readFile(there + "\\core.txt"), "core: the program");
  EXPECT_FALSE(pathExists(dest));
  EXPECT_TRUE(equalsIgnoreCase(
      win32::readRegistryString(HKEY_LOCAL_MACHINE, kProductEntry, "InstallLocation").value_or(""), there));
  removeFolderTree(there);
}

struct IconCase {
  const char* name;
  std::string arguments;
  std::string group;  // where the shortcut is; empty: nowhere
};
void PrintTo(const IconCase& c, std::ostream* os) { *os << c.name; }

class UnattendedIcons : public UnattendedFixture, public ::testing::WithParamInterface<IconCase> {};

TEST_P(UnattendedIcons, TheShortcutGoesIntoTheGroupUnlessNoIcons) {
  const IconCase& c = GetParam();
  EXPECT_EQ(run(product(), "/VERYSILENT /LOG=" + inQuotes(logFile) + " " + c.arguments), kInstalled);
  EXPECT_TRUE(fileExists(dest + "\\core.txt"));
  for (const std::string& g : {std::string(kDefaultGroup), std::string("Quietly Chosen")}) {
    const std::string link = programs + g + "\\Quietly.lnk";
    if (g == c.group) {
      ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
      auto shortcut = win32::readShortcut(link);
      CoUninitialize();
      ASSERT_TRUE(shortcut) << link;
      EXPECT_TRUE(equalsIgnoreCase(shortcut->target, dest + "\\core.txt")) << shortcut->target;
    } else {
      EXPECT_FALSE(pathExists(link)) << link;
    }
  }
  EXPECT_EQ(linesOf(readLog(logFile), "shortcuts", "create-shortcut").size(), c.group.empty() ? 0u : 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Groups, UnattendedIcons,
    ::testing::Values(IconCase{"DefaultGroup", "", kDefaultGroup},
                      IconCase{"ChosenGroup", "/GROUP=\"Quietly Chosen\"", "Quietly Chosen"},
                      IconCase{"NoIcons", "/NOICONS", ""},
                      IconCase{"NoIconsWinsOverAGroup", "/NOICONS \"/GROUP=Quietly Chosen\"", ""}),
    [](const ::testing::TestParamInfo<IconCase>& row) { return std::string(row.param.name); });

// -- The user's name and company reach what the script expands.

TEST_F(Unattended, NameAndCompanyReachTheRegistryAndTheIniFile) {
  const std::string exe = product(nameRequired());
  EXPECT_EQ(run(exe, "/VERYSILENT /LOG=" + inQuotes(logFile) + " /NAME=\"Ada Lovelace\" \"/COMPANY=Engines & Co\""),
            kInstalled);
  EXPECT_EQ(registryValue("Owner"), "Ada Lovelace");
  EXPECT_EQ(registryValue("Company"), "Engines & Co");
  EXPECT_EQ(readFile(dest + "\\quietly.ini"), "[User]\r\nName=Ada Lovelace\r\nCompany=Engines & Co\r\n");
}

// -- Exit codes and the log.

TEST_F(Unattended, InstalledRunLogsEveryStepToTheChosenFile) {
  const std::string exe = product();
  const std::string arguments = "/VERYSILENT /LOG=" + inQuotes(logFile) + " /NAME=Grace";
  EXPECT_EQ(run(exe, arguments), kInstalled);
  const Log log = readLog(logFile);
  expectFrame(log, exe, arguments, kInstalled);
  for (const char* phase : {"files", "registry", "ini", "shortcuts", "uninstall"}) {
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [&](const DeploymentLogEntry& e) { return e.phase == phase; }))
        << phase << "\n" << describe(log);
  }
  for (const DeploymentLogEntry& e : log) EXPECT_NE(e.result, "failed") << describe(log);
  // No finish action runs: the script's closing message is not among the messages, and the
  // finish phase says what it left out.
  for (const DeploymentLogEntry& e : log) EXPECT_NE(e.action, "message") << describe(log);
  Strings leftOut;
  for (const DeploymentLogEntry& e : log) {
    if (e.phase == "finish") leftOut.push_back(e.action + " " + e.result);
  }
  EXPECT_EQ(leftOut, (Strings{"launch-program skipped", "show-closing-message skipped"})) << describe(log);
  EXPECT_EQ(registryValue("Owner"), "Grace");
  EXPECT_TRUE(win32::readRegistryString(HKEY_LOCAL_MACHINE, kProductEntry, "DisplayName"));
  // With /LOG no second log goes to the temporary folder, and the setup's own folders are gone.
  EXPECT_EQ(tmpEntriesStartingWith("Tidewright-Setup-"), Strings{});
  EXPECT_EQ(tmpEntriesStartingWith("_mtwtmp."), Strings{});
  EXPECT_EQ(tmpEntriesStartingWith("_qdstub"), Strings{});
}

std::string compactUtc(int64_t ms) {
  std::string t = formatUtcTime(ms);  // 2026-12-20T14:03:07.045Z
  std::string out;
  for (char c : t.substr(0, 19))
    if (c != '-' && c != ':') out += c;
  return out + "Z";
}

TEST_F(Unattended, WithoutLogTheLogGoesToTheSystemTemporaryFolder) {
  const std::string exe = product();
  const std::string temp = systemTempFolder();
  auto logsThere = [&] {
    Strings names;
    for (const FolderEntry& e : listFolder(temp)) {
      if (std::regex_match(e.name, std::regex(R"(Tidewright-Setup-.*\.log)"))) names.push_back(e.name);
    }
    return names;
  };
  const Strings before = logsThere();
  const int64_t started = systemUtcMilliseconds();
  // The setup's environment is this process's: its temporary folder is the prefix's.
  EXPECT_EQ(run(exe, "/VERYSILENT", {}, false), kInstalled);
  const int64_t ended = systemUtcMilliseconds();
  Strings made;
  for (const std::string& n : logsThere())
    if (std::find(before.begin(), before.end(), n) == before.end()) made.push_back(n);
  ASSERT_EQ(made.size(), 1u) << "in " << temp;
  std::smatch m;
  ASSERT_TRUE(std::regex_match(made[0], m, std::regex(R"(Tidewright-Setup-(\d{8}T\d{6}Z)(-\d+)?\.log)"))) << made[0];
  EXPECT_GE(m[1].str(), compactUtc(started - started % 1000));
  EXPECT_LE(m[1].str(), compactUtc(ended));
  const Log log = readLog(temp + made[0]);
  expectFrame(log, exe, "/VERYSILENT", kInstalled);
  EXPECT_TRUE(fileExists(dest + "\\core.txt"));
  deleteFile(temp + made[0]);
}

// Another user's links at the default log's names for the next seconds, in the temporary
// folder everyone can write to: to a file of theirs, and to names where nothing is yet. The run
// logs under a name no one holds; nothing is written through a link.
TEST_F(Unattended, TheDefaultLogIsNeverWrittenThroughAnotherUsersLink) {
  const std::string exe = product();
  const std::string theirs = tmp + "theirs.txt";
  writeFile(theirs, "their bytes");
  const int64_t now = systemUtcMilliseconds();
  std::vector<std::unique_ptr<PlantedLink>> links;
  Strings planted;
  // A minute of names: the run starts within it however slow the machine.
  for (int s = 0; s < 60; ++s) {
    const std::string name = "Tidewright-Setup-" + compactUtc(now + s * 1000) + ".log";
    const std::string target = s % 2 ? theirs : tmp + "through-" + toDecimal(s) + ".txt";
    planted.push_back(name);
    links.push_back(std::make_unique<PlantedLink>(target, tmp + name));
    ASSERT_TRUE(links.back()->ok()) << name;
  }
  EXPECT_EQ(run(exe, "/VERYSILENT"), kInstalled);
  EXPECT_EQ(readFile(theirs), "their bytes");
  Strings made;
  for (const FolderEntry& e : listFolder(tmp)) {
    if (e.name.rfind("through-", 0) == 0) ADD_FAILURE() << "written through a link: " << e.name;
    const bool isLog = std::regex_match(e.name, std::regex(R"(Tidewright-Setup-.*\.log)"));
    if (isLog && std::find(planted.begin(), planted.end(), e.name) == planted.end()) made.push_back(e.name);
  }
  ASSERT_EQ(made.size(), 1u) << "in " << tmp;
  EXPECT_TRUE(std::regex_match(made[0], std::regex(R"(Tidewright-Setup-\d{8}T\d{6}Z-\d+\.log)"))) << made[0];
  expectFrame(readLog(tmp + made[0]), exe, "/VERYSILENT", kInstalled);
}

// A file of the product that another program holds open. Without the backup flag the silent
// answer to the existing file is Skip: it stays, and the run completes. With it the file must
// be replaced, which can only happen at the restart: 3010 with /NORESTART.
struct InUseCase {
  const char* name;
  std::string flags;
  DWORD exitCode;
  std::string action;  // the log's line for core.txt
  std::string result;
};
void PrintTo(const InUseCase& c, std::ostream* os) { *os << c.name; }

class UnattendedFileInUse : public UnattendedFixture, public ::testing::WithParamInterface<InUseCase> {};

TEST_P(UnattendedFileInUse, IsKeptOrReplacedAtTheRestart) {
  const InUseCase& c = GetParam();
  ProductOptions o;
  o.coreFlags = c.flags;
  const std::string exe = product(o);
  const std::string core = dest + "\\core.txt";
  createFolderChain(dest);
  writeFile(core, "running program");
  HANDLE held = CreateFileA(core.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  const DWORD code = run(exe, "/VERYSILENT /NORESTART /LOG=" + inQuotes(logFile));
  CloseHandle(held);
  EXPECT_EQ(code, c.exitCode);
  EXPECT_EQ(readFile(core), "running program");
  EXPECT_EQ(readFile(dest + "\\docs\\doc.txt"), "docs: how to use it");
  const Log log = readLog(logFile);
  expectFrame(log, exe, "/NORESTART", c.exitCode);
  // What became of core.txt: one line says it (a failed backup beside it may say why).
  Log aboutCore;
  for (const DeploymentLogEntry& e : log) {
    const bool outcome = e.action == "write" || e.action == "skip" || e.action == "replace-at-restart";
    if (e.phase == "files" && outcome && equalsIgnoreCase(e.target, core)) aboutCore.push_back(e);
  }
  ASSERT_EQ(aboutCore.size(), 1u) << describe(log);
  EXPECT_EQ(aboutCore[0].action, c.action);
  EXPECT_EQ(aboutCore[0].result, c.result);
  if (c.exitCode == kRestartRequired) {
    EXPECT_EQ(readFile(dest + "\\core.new"), "core: the program");
    EXPECT_EQ(linesOf(log, "finish", "restart").size(), 1u) << describe(log);
    for (const DeploymentLogEntry& e : linesOf(log, "finish", "restart")) EXPECT_EQ(e.result, "skipped");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Flags, UnattendedFileInUse,
    ::testing::Values(InUseCase{"Kept", "1000", kInstalled, "skip", "skipped"},
                      InUseCase{"ReplacedAtRestart", "1100", kRestartRequired, "replace-at-restart", "scheduled"}),
    [](const ::testing::TestParamInfo<InUseCase>& row) { return std::string(row.param.name); });

// Without /NORESTART the silent setup restarts the computer itself to finish the replacement. The
// runtime here records the restart instead of making it and reports it accepted.
TEST_F(Unattended, AFileInUseWithoutNoRestartStartsTheRestartWith1641) {
  ProductOptions o;
  o.coreFlags = "1100";
  const std::string exe = package(productScript(o), productFiles(), false, hostPath(TW_SETUP_REBOOT_PROBE));
  const std::string core = dest + "\\core.txt";
  createFolderChain(dest);
  writeFile(core, "running program");
  HANDLE held = CreateFileA(core.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  const DWORD code = run(exe, "/VERYSILENT /LOG=" + inQuotes(logFile));
  CloseHandle(held);
  EXPECT_EQ(code, kRestartStarted);
  // EWX_REBOOT, with the shutdown privilege held for the call.
  EXPECT_EQ(readFile(tmp + "tw-reboot-call.txt").substr(0, 8), "flags=2 ");
  EXPECT_NE(readFile(tmp + "tw-reboot-call.txt").find("privilege=1"), std::string::npos);
  const Log log = readLog(logFile);
  expectFrame(log, exe, "/VERYSILENT", kRestartStarted);
  const Log restart = linesOf(log, "finish", "restart");
  ASSERT_EQ(restart.size(), 1u) << describe(log);
  EXPECT_EQ(restart[0].result, "ok");
  EXPECT_EQ(readFile(dest + "\\core.new"), "core: the program");
}

// A setup held in its registration phase keeps the machine's setup mutex: a second one,
// started meanwhile from the same package with the same temporary folder, ends at once and
// disturbs nothing of the first.
TEST_F(Unattended, ASecondSetupWhileOneRunsEndsWith1618) {
  ProductOptions o;
  o.extraCoreLines = {"\"%componentdir%\\gate.dll\", \"gate.dll\"=1010"};
  Files files = productFiles();
  files.push_back({"%componentdir%\\gate.dll", RegisterGate::dll()});
  const std::string exe = package(productScript(o), files);
  RegisterGate gate("second-setup");
  SetupProcess first(AsWritten{}, exe, "/VERYSILENT /LOG=" + inQuotes(logFile), tmp, gate.environment());
  ASSERT_TRUE(gate.waitReached(kUnattendedTimeout)) << "the first setup never came to its registration";

  const std::string otherDest = work / "Other";
  const std::string otherLog = work / "logs\\second.log";
  const std::string arguments = "/VERYSILENT /LOG=" + inQuotes(otherLog) + " /DIR=" + inQuotes(otherDest);
  EXPECT_EQ(run(exe, arguments), kAnotherSetupRunning);
  EXPECT_FALSE(pathExists(otherDest));
  expectFrame(readLog(otherLog), exe, arguments, kAnotherSetupRunning);
  EXPECT_TRUE(first.running());

  gate.release();
  ASSERT_TRUE(first.waitForExit(kUnattendedTimeout));
  EXPECT_EQ(first.exitCode(), kInstalled);
  EXPECT_EQ(installedComponents(), (Strings{"Core", "Docs"}));
  expectFrame(readLog(logFile), exe, "/VERYSILENT", kInstalled);
  EXPECT_EQ(tmpEntriesStartingWith("_mtwtmp."), Strings{});
}

// Starts exe with its standard output on a pipe, as a deployment tool reads it; the exit code
// and what it wrote.
std::pair<DWORD, std::string> runReadingOutput(const std::string& exe, const std::string& arguments) {
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return {~0u, "<no pipe>"};
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOA si = {};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdOutput = writeEnd;
  si.hStdError = writeEnd;
  si.hStdInput = nullptr;
  std::string commandLine = "\"" + exe + "\" " + arguments;
  std::vector<char> cl(commandLine.begin(), commandLine.end());
  cl.push_back('\0');
  PROCESS_INFORMATION pi = {};
  const BOOL started = CreateProcessA(exe.c_str(), cl.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
  CloseHandle(writeEnd);
  if (!started) {
    CloseHandle(readEnd);
    return {~0u, "<not started>"};
  }
  // The pipe ends when the program does (it holds the only other write end).
  std::string output;
  char buffer[4096];
  DWORD n = 0;
  while (ReadFile(readEnd, buffer, sizeof buffer, &n, nullptr) && n > 0) output.append(buffer, n);
  CloseHandle(readEnd);
  DWORD code = ~0u;
  if (WaitForSingleObject(pi.hProcess, kUnattendedTimeout) == WAIT_OBJECT_0) GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
  return {code, output};
}

// A destination below a file cannot be made: the run ends before it installs anything, and the
// log names the folder.
TEST_F(Unattended, ADestinationThatCannotBeMadeEndsWith1603) {
  const std::string file = work / "a file";
  writeFile(file, "not a folder");
  const std::string folder = file + "\\Quietly";
  const std::string exe = product();
  EXPECT_EQ(run(exe, "/VERYSILENT /LOG=" + inQuotes(logFile) + " /DIR=" + inQuotes(folder)), kFatalError);
  EXPECT_EQ(readFile(file), "not a folder");
  EXPECT_EQ(registryValue("Owner"), "<missing>");
  const Log log = readLog(logFile);
  expectFrame(log, exe, "/DIR=", kFatalError);
  Log naming;
  for (const DeploymentLogEntry& e : log)
    if (e.result == "failed" && equalsIgnoreCase(e.target, folder)) naming.push_back(e);
  EXPECT_EQ(naming.size(), 1u) << describe(log);
  EXPECT_TRUE(linesOf(log, "files", "write").empty()) << describe(log);
}

// More than the destination's drive holds (W: has 2 MiB): the run ends before it installs
// anything, and the log names the folder.
TEST_F(Unattended, TooLittleFreeSpaceEndsWith1603) {
  ULARGE_INTEGER available = {}, total = {}, totalFree = {};
  if (!GetDiskFreeSpaceExA("W:\\", &available, &total, &totalFree) || total.QuadPart > 4 * 1024 * 1024)
    GTEST_SKIP() << "W: is not the small drive of space_drives.sh";
  ProductOptions o;
  o.coreSize = "3000000";
  const std::string exe = product(o);
  const std::string folder = "W:\\Quietly";
  EXPECT_EQ(run(exe, "/VERYSILENT /LOG=" + inQuotes(logFile) + " /DIR=" + folder), kFatalError);
  EXPECT_FALSE(pathExists(folder + "\\core.txt"));
  EXPECT_EQ(registryValue("Owner"), "<missing>");
  const Log log = readLog(logFile);
  expectFrame(log, exe, "/DIR=", kFatalError);
  Log naming;
  for (const DeploymentLogEntry& e : log)
    if (e.result == "failed" && equalsIgnoreCase(e.target, folder)) naming.push_back(e);
  EXPECT_EQ(naming.size(), 1u) << describe(log);
  removeFolderTree(folder);
}

// A log that cannot be written where /LOG says is a bad command line: the setup says so on its
// output and installs nothing.
TEST_F(Unattended, ALogThatCannotBeWrittenEndsWith1639) {
  const std::string exe = product();
  const std::string nowhere = work / "no such folder\\setup.log";
  const auto [code, output] = runReadingOutput(exe, "/VERYSILENT /LOG=" + inQuotes(nowhere));
  EXPECT_EQ(code, kBadCommandLine);
  EXPECT_NE(output.find("/LOG"), std::string::npos) << output;
  EXPECT_FALSE(pathExists(dest));
  EXPECT_FALSE(pathExists(work / "no such folder"));
}

TEST_F(Unattended, ADamagedDataArchiveEndsWith1603AndLogsTheMessage) {
  const std::string exe = package(productScript(), productFiles(), true);
  EXPECT_EQ(run(exe, "/VERYSILENT /LOG=" + inQuotes(logFile)), kFatalError);
  const Log log = readLog(logFile);
  expectFrame(log, exe, "/VERYSILENT", kFatalError);
  const Log messages = linesOf(log, "files", "message");
  ASSERT_EQ(messages.size(), 1u) << describe(log);
  EXPECT_EQ(messages[0].target, "Data corruption error. Error Code 108.");
  EXPECT_EQ(messages[0].result, "OK");
  // The damaged file is the one the log names as not written; none was written.
  const Log writes = linesOf(log, "files", "write");
  ASSERT_EQ(writes.size(), 1u) << describe(log);
  EXPECT_TRUE(equalsIgnoreCase(writes[0].target, dest + "\\core.txt")) << writes[0].target;
  EXPECT_EQ(writes[0].result, "failed");
  EXPECT_FALSE(win32::readRegistryString(HKEY_LOCAL_MACHINE, kProductEntry, "DisplayName"));
  EXPECT_EQ(tmpEntriesStartingWith("_mtwtmp."), Strings{});
}

// A SHA-256 record that vouches for other bytes than the package holds: a data entry is
// damaged data naming the file, and none of it is left; a control file stops the setup before
// anything is installed.
TEST_F(Unattended, AnEntryThatIsNotWhatTheRecordSaysEndsWith1603) {
  struct Case {
    const char* archive;
    const char* name;
    bool dataEntry;
  };
  // The control file first: its case leaves no destination folder at all.
  for (const Case& c : {Case{"setup", "setup.mtw", false}, Case{"data", "%componentdir%\\core.txt", true}}) {
    SCOPED_TRACE(c.name);
    EntryDigests record;
    for (const auto& [name, bytes] : productFiles())
      if (!c.dataEntry || name != c.name) record.add("data", name, sha256Hex(bytes));
    record.add(c.archive, c.name, sha256Hex("other bytes than were packed"));
    setupEntries[kEntryDigestsName] = record.text();
    const std::string exe = product();
    EXPECT_EQ(run(exe, "/VERYSILENT /LOG=" + inQuotes(logFile)), kFatalError);
    const Log log = readLog(logFile);
    EXPECT_FALSE(pathExists(dest + "\\core.txt"));
    EXPECT_FALSE(win32::readRegistryString(HKEY_LOCAL_MACHINE, kProductEntry, "DisplayName"));
    if (c.dataEntry) {
      const Log messages = linesOf(log, "files", "message");
      ASSERT_EQ(messages.size(), 1u) << describe(log);
      EXPECT_TRUE(equalsIgnoreCase(messages[0].target, "Data corruption error. Error Code 108 (" + dest + "\\core.txt).")) << messages[0].target;
      const Log writes = linesOf(log, "files", "write");
      ASSERT_EQ(writes.size(), 1u) << describe(log);
      EXPECT_EQ(writes[0].result, "failed");
      EXPECT_NE(writes[0].detail.find("SHA-256"), std::string::npos) << writes[0].detail;
    } else {
      EXPECT_NE(describe(log).find("SETUP.IYZ / SETUP.IDX corrupted"), std::string::npos) << describe(log);
      EXPECT_FALSE(pathExists(dest));
    }
    DeleteFileA(logFile.c_str());
  }
}

// The help goes to the caller's output (a box cannot be shown here); nothing is installed.
TEST_F(Unattended, HelpGoesToTheOutputAndEndsWith0) {
  const std::string exe = product();
  for (const char* help : {"/?", "/HELP", "/VERYSILENT /?"}) {
    SCOPED_TRACE(help);
    const auto [code, output] = runReadingOutput(exe, help);
    EXPECT_EQ(code, kInstalled);
    for (const char* word : {"/VERYSILENT", "/DIR", "/LOG", "1602", "1639", "3010"})
      EXPECT_NE(output.find(word), std::string::npos) << word << " not in:\n" << output;
  }
  EXPECT_FALSE(pathExists(dest));
  EXPECT_EQ(tmpEntries(), Strings{});
}

// The example product as its README deploys it, and removed by its entry's quiet command line.
constexpr char kHelloEntry[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Hello";

std::string helloPackage(const std::string& folder) {
  const std::string out = folder + "Hello-setup.exe";
  SetupProcess twpack(hostPath(TW_TWPACK_EXE),
                      {"build", hostPath(TW_HELLO_STAGE "/hello.mtw"), "-o", out, "--stub", runtimePath()}, "");
  EXPECT_TRUE(twpack.waitForExit(120000));
  EXPECT_EQ(twpack.exitCode(), 0u);
  return out;
}

// Runs a whole command line as a deployment tool does, the program found by the system.
DWORD runCommandLine(const std::string& commandLine) {
  STARTUPINFOA si = {};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi = {};
  std::vector<char> cl(commandLine.begin(), commandLine.end());
  cl.push_back('\0');
  if (!CreateProcessA(nullptr, cl.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
    ADD_FAILURE() << "cannot start " << commandLine << " (error " << GetLastError() << ")";
    return ~0u;
  }
  DWORD code = ~0u;
  if (WaitForSingleObject(pi.hProcess, kUnattendedTimeout) == WAIT_OBJECT_0) {
    GetExitCodeProcess(pi.hProcess, &code);
  } else {
    ADD_FAILURE() << commandLine << " did not end";
    TerminateProcess(pi.hProcess, 99);
  }
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
  return code;
}

bool processRuns(const std::string& image) {
  HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snap == INVALID_HANDLE_VALUE) return false;
  PROCESSENTRY32 e = {};
  e.dwSize = sizeof e;
  bool found = false;
  for (BOOL ok = Process32First(snap, &e); ok && !found; ok = Process32Next(snap, &e))
    found = equalsIgnoreCase(e.szExeFile, image);
  CloseHandle(snap);
  return found;
}

// The first number in a text, if any.
std::optional<uint64_t> firstNumber(const std::string& text) {
  size_t at = text.find_first_of("0123456789");
  if (at == std::string::npos) return std::nullopt;
  uint64_t n = 0;
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) n = n * 10 + static_cast<uint64_t>(text[at] - '0');
  return n;
}

TEST_F(Unattended, HelloInstallsAndUninstallsWithoutAWindow) {
  const std::string exe = helloPackage(pkg);
  const std::string app = work / "Hello App";
  // The command line the README gives administrators.
  const std::string arguments =
      "/VERYSILENT /NORESTART /NAME=\"Ann Example\" /DIR=" + inQuotes(app) + " /LOG=" + inQuotes(logFile);
  EXPECT_EQ(run(exe, arguments), kInstalled);
  EXPECT_FALSE(processRuns("hello.exe")) << "a finish action launched the program";
  const Log log = readLog(logFile);
  expectFrame(log, exe, arguments, kInstalled);

  // Every file the log says was written is there, as large as the log says.
  const Log written = linesOf(log, "files", "write");
  ASSERT_FALSE(written.empty()) << describe(log);
  Strings files;
  for (const DeploymentLogEntry& e : written) {
    EXPECT_EQ(e.result, "ok") << e.target;
    ASSERT_TRUE(fileExists(e.target)) << e.target;
    EXPECT_TRUE(equalsIgnoreCase(e.target.substr(0, app.size() + 1), app + "\\")) << e.target;
    const std::optional<uint64_t> size = firstNumber(e.detail);
    ASSERT_TRUE(size) << "no size in: " << e.detail;
    EXPECT_EQ(*size, readWholeFile(e.target).size()) << e.target;
    files.push_back(e.target);
  }
  for (const char* f : {"\\hello.exe", "\\Docs\\readme.txt", "\\Samples\\greeting.txt"}) {
    EXPECT_TRUE(std::any_of(files.begin(), files.end(), [&](const std::string& t) { return equalsIgnoreCase(t, app + f); }))
        << f << " not logged";
  }
  EXPECT_EQ(win32::readRegistryString(HKEY_CURRENT_USER, "Software\\Tidewright\\Hello", "Owner").value_or(""),
            "Ann Example");

  // The entry: every value the log says was set in it is there.
  const std::string entryKey = std::string("HKEY_LOCAL_MACHINE\\") + kHelloEntry + "\\";
  Strings entryValues;
  for (const DeploymentLogEntry& e : linesOf(log, "uninstall", "set-value")) {
    if (!equalsIgnoreCase(e.target.substr(0, entryKey.size()), entryKey)) continue;
    EXPECT_EQ(e.result, "ok") << e.target;
    entryValues.push_back(e.target.substr(entryKey.size()));
    EXPECT_TRUE(win32::readRegistryValue(HKEY_LOCAL_MACHINE, kHelloEntry, entryValues.back())) << e.target;
  }
  for (const char* name : {"DisplayName", "UninstallString", "QuietUninstallString", "UninstallLogHash"})
    EXPECT_NE(std::find(entryValues.begin(), entryValues.end(), name), entryValues.end()) << name << " not logged";

  // Its quiet command line removes the product.
  EXPECT_EQ(win32::readRegistryString(HKEY_LOCAL_MACHINE, kHelloEntry, "DisplayName").value_or(""),
            "Hello 1.0.0 (Tidewright example)");
  const std::string quiet = win32::readRegistryString(HKEY_LOCAL_MACHINE, kHelloEntry, "QuietUninstallString").value_or("");
  ASSERT_NE(quiet.find("unmarlowen.exe"), std::string::npos) << quiet;
  ASSERT_EQ(quiet.substr(quiet.size() - 3), " /S") << quiet;
  EXPECT_EQ(runCommandLine(quiet), 0u) << quiet;
  for (const std::string& f : files) EXPECT_FALSE(pathExists(f)) << f;
  EXPECT_FALSE(pathExists(app + "\\uninstall.uni"));
  EXPECT_FALSE(win32::readRegistryString(HKEY_LOCAL_MACHINE, kHelloEntry, "DisplayName"));
  EXPECT_FALSE(win32::readRegistryString(HKEY_CURRENT_USER, "Software\\Tidewright\\Hello", "Owner"));
}

void makeFile(const std::string& path, const std::string& bytes) {
  File f = File::open(path, OpenMode::Create);
  f.write(bytes);
  f.close();
}

// Hello installed, installed again over itself, then removed by its entry's quiet command line:
// the machine is as before the first install, but for a file the user made in the program's
// folder and the uninstaller shared by every product.
TEST_F(Unattended, HelloReinstalledThenRemovedLeavesNothingButTheUsersFile) {
  const std::string exe = helloPackage(pkg);
  const std::string app = work / "Hello App";
  const std::vector<SnapshotPlace> places = machinePlaces(app);
  const Snapshot before = takeSnapshot(places);

  const std::string arguments = "/VERYSILENT /NORESTART /NAME=\"Ann Example\" /DIR=" + inQuotes(app);
  ASSERT_EQ(run(exe, arguments), kInstalled);
  const std::string mine = app + "\\Samples\\Output\\mine.txt";
  makeFile(mine, "the user's");
  ASSERT_EQ(run(exe, arguments + " /LOG=" + inQuotes(logFile)), kInstalled);
  const std::string quiet = win32::readRegistryString(HKEY_LOCAL_MACHINE, kHelloEntry, "QuietUninstallString").value_or("");
  ASSERT_EQ(runCommandLine(quiet), 0u) << quiet;
  EXPECT_EQ(readWholeFile(mine), "the user's");

  const std::string a = asciiLower(app);
  EXPECT_EQ(leftSince(before, places), (std::vector<std::string>{"+ D " + a + "\\samples", "+ D " + a + "\\samples\\output",
                                                                 "+ F " + asciiLower(mine)}));
}

// Version 1, then version 2 over it without a person: the library of a lower version replaced,
// the one of a higher version kept, the text the user edited kept, the file v2 dropped removed;
// the entry shows v2, and one removal leaves the machine as before v1.
TEST_F(Unattended, AnUpgradeReplacesKeepsAndCleansUpAndOneRemovalClearsBoth) {
  const std::string v1 = readWholeFile(hostPath(TW_VERSIONED_V1)), v2 = readWholeFile(hostPath(TW_VERSIONED_V2));
  auto version = [&](const char* appVersion, const std::vector<std::pair<std::string, std::string>>& extra) {
    ProductOptions o;
    Files files = productFiles();
    for (const auto& [name, bytes] : extra) {
      o.extraCoreLines.push_back("\"%componentdir%\\" + name + "\", \"" + name + "\"=1000");
      files.push_back({"%componentdir%\\" + name, bytes});
    }
    std::vector<std::string> lines = productScript(o);
    lines.insert(lines.begin() + 1, std::string("AppVersion=") + appVersion);
    return package(lines, files);
  };
  const std::vector<SnapshotPlace> places = machinePlaces(work / "Program");
  const Snapshot before = takeSnapshot(places);
  const std::string arguments = "/VERYSILENT /NAME=\"Ann Example\"";
  ASSERT_EQ(run(version("1.0", {{"app.dll", v1}, {"later.dll", v1}, {"old.txt", "old"}}), arguments), kInstalled);
  makeFile(dest + "\\later.dll", v2);  // a later version, from elsewhere
  makeFile(dest + "\\core.txt", "the user's core");

  ASSERT_EQ(run(version("2.0", {{"app.dll", v2}, {"later.dll", v1}}), arguments + " /LOG=" + inQuotes(logFile)), kInstalled);
  EXPECT_EQ(readWholeFile(dest + "\\app.dll"), v2);
  EXPECT_EQ(readWholeFile(dest + "\\later.dll"), v2);
  EXPECT_EQ(readWholeFile(dest + "\\core.txt"), "the user's core");
  EXPECT_FALSE(pathExists(dest + "\\old.txt"));
  EXPECT_EQ(registryValue("Owner"), "Ann Example");
  EXPECT_EQ(win32::readRegistryString(HKEY_LOCAL_MACHINE, kProductEntry, "DisplayVersion").value_or(""), "2.0");
  const Log log = readLog(logFile);
  for (const char* action : {"replace", "skip"}) EXPECT_FALSE(linesOf(log, "files", action).empty()) << action;

  const std::string quiet = win32::readRegistryString(HKEY_LOCAL_MACHINE, kProductEntry, "QuietUninstallString").value_or("");
  ASSERT_EQ(runCommandLine(quiet), 0u) << quiet;
  EXPECT_EQ(leftSince(before, places), std::vector<std::string>{});
}

// The certificates an executable carries, by the system's own reading of them.
DWORD certificateCount(const std::string& path) {
  HANDLE f = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return 0;
  DWORD count = 0;
  if (!ImageEnumerateCertificates(f, CERT_SECTION_TYPE_ANY, &count, nullptr, 0)) count = 0;
  CloseHandle(f);
  return count;
}

// A signed package installs as any other, and the uninstaller it puts in the Windows folder
// is signed too.
TEST_F(Unattended, SignedHelloInstallsWithItsSignedUninstaller) {
  const std::string exe = pkg + "Hello-setup.exe";
  const std::string signing = hostPath(TW_SIGNING_FOLDER);
  SetupProcess twpack(hostPath(TW_TWPACK_EXE),
                      {"build", hostPath(TW_HELLO_STAGE "/hello.mtw"), "-o", exe, "--stub", runtimePath(), "-q",
                       "--sign-cert", signing + "\\cert.pem", "--sign-key", signing + "\\key.pem"},
                      "");
  ASSERT_TRUE(twpack.waitForExit(120000));
  ASSERT_EQ(twpack.exitCode(), 0u);
  EXPECT_EQ(certificateCount(exe), 1u);

  // An uninstaller of this build already there would be kept.
  char windows[MAX_PATH];
  ASSERT_GT(GetWindowsDirectoryA(windows, MAX_PATH), 0u);
  const std::string uninstaller = std::string(windows) + "\\unmarlowen.exe";
  DeleteFileA(uninstaller.c_str());
  const std::string app = work / "Signed Hello";
  EXPECT_EQ(run(exe, "/VERYSILENT /NORESTART /NAME=\"Ann Example\" /DIR=" + inQuotes(app)), kInstalled);
  EXPECT_EQ(readWholeFile(app + "\\hello.exe"), readWholeFile(hostPath(TW_HELLO_STAGE "/hello.exe")));
  EXPECT_TRUE(fileExists(app + "\\Docs\\readme.txt"));
  EXPECT_EQ(certificateCount(uninstaller), 1u);

  const std::string quiet = win32::readRegistryString(HKEY_LOCAL_MACHINE, kHelloEntry, "QuietUninstallString").value_or("");
  ASSERT_FALSE(quiet.empty());
  EXPECT_EQ(runCommandLine(quiet), 0u) << quiet;
  EXPECT_FALSE(pathExists(app + "\\hello.exe"));
}

}  // namespace
}  // namespace tw::test
