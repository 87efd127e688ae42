/*
 * Builds a small product's setup.exe, runs it with switches and reads back what it did. A script
 * and data files go through package(), which writes both archives into a scratch folder and
 * appends them to a runtime; run() starts the result and gives its exit code, and readLog() parses
 * its log. SetUp() comes first, since scripts and checks share the paths it fills in; TearDown()
 * clears registry values and start-menu groups. RegisterGate adds two named events, with which a
 * test holds a setup in its registration phase and lets it go.
 */
#include "unattended_fixture.h"

#include <stdexcept>

#include "package/archive_format.h"
#include "package/archive_writer.h"
#include "package/package_writer.h"
#include "script/path_variables_win32.h"
#include "util/file_io.h"
#include "util/environment_win32.h"
#include "util/registry_win32.h"
#include "util/text.h"

namespace tw::test {

namespace {
// The DOS date is the high word, 0x3021: year 1980 + 24, month 1, day 1. The low word, the time,
// is zero.
constexpr uint32_t kDosTime = 0x30210000;  // 2004-01-01 00:00

const char kCore[] = "core: the program";
const char kDoc[] = "docs: how to use it";
const char kExtra[] = "extras: something more";
}  // namespace

// The logs folder is made here because /LOG does not create one: a log in a missing folder ends
// the run with 1639. dest is only named, as many cases take its absence as proof that nothing was
// installed.
void UnattendedFixture::SetUp() {
  SetupFixture::SetUp();
  dest = work / "Program\\Quietly";
  createFolder(work / "logs");
  logFile = work / "logs\\setup log.txt";
  programs = Win32PathVariables::shellFolder("Programs");
  ASSERT_FALSE(programs.empty());
}

// Results are ignored, since many cases never make these keys.
void UnattendedFixture::TearDown() {
  RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\TidewrightUnattendedTest");
  RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\TidewrightTestGate");
  HKEY environment = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, win32::kSystemEnvironmentKey, 0, KEY_SET_VALUE, &environment) == ERROR_SUCCESS) {
    // Only this one value goes: the key also holds the machine's other system variables.
    RegDeleteValueA(environment, kRollbackVariable);
    RegCloseKey(environment);
  }
  RegDeleteTreeA(HKEY_LOCAL_MACHINE, kProductEntry);
  for (const std::string& g : {std::string(kDefaultGroup), std::string("Quietly Chosen")})
    removeFolderTree(programs + g);
}

// Lines belong to the section heading above them, so their order matters. The Groups digits stand
// for Typical, Minimal and custom in turn: 111 puts Core in all three, 100 puts Docs in Typical
// alone, 001 pre-checks Extras in custom. Counts such as Regs=2 must agree with the numbered
// sections.
std::vector<std::string> UnattendedFixture::productScript(const ProductOptions& o) const {
  // sizeof counts the closing null, which is not packed: 18 - 1 gives Size=17.
  const std::string coreSize = toDecimal(static_cast<int64_t>(sizeof kCore - 1));
  std::vector<std::string> lines = {
      "[General]", "Appname=Quietly", "AskForStartmenu=1", std::string("StartMenuDefName=") + kDefaultGroup,
      "UninstallString=Quietly 1.0", "[Setuptypes]", "Typicial=Typical", "TypicialDesc=Core and docs.",
      "Minimal=Minimal", "MinimalDesc=Core alone.", "[Userdata]", "Show=1", "Name=1", "Company=1",
      std::string("NameOpt=") + (o.nameOptional ? "1" : "0"), "CompanyOpt=1", "[Files]",
      "DefaultFolder=" + dest, std::string("CustomSupported=") + (o.customSupported ? "1" : "0"), "Components=3",
      "C1=Core", "C2=Docs", "C3=Extras", "[Core]", "Required=1", "Groups=111", "defaultdir=%appfolder%",
      "\"%componentdir%\\core.txt\", \"core.txt\"=" + o.coreFlags};
  // These go in before the rest, whose first line, Size, still belongs to [Core]; added at the end
  // they would fall under [Finish].
  lines.insert(lines.end(), o.extraCoreLines.begin(), o.extraCoreLines.end());
  const std::vector<std::string> rest = {
      "Size=" + (o.coreSize.empty() ? coreSize : o.coreSize), "[Docs]", "Groups=100", "defaultdir=%appfolder%\\docs",
      "\"%componentdir%\\doc.txt\", \"doc.txt\"=1000", "Size=" + toDecimal(static_cast<int64_t>(sizeof kDoc - 1)),
      "[Extras]", "Groups=001", "defaultdir=%appfolder%\\extras", "\"%componentdir%\\extra.txt\", \"extra.txt\"=1000",
      "Size=" + toDecimal(static_cast<int64_t>(sizeof kExtra - 1)), "[Registry]", "Regs=2", "[Reg1]",
      "Root=HKEY_CURRENT_USER", "Method=ADDKEY", std::string("PATH=") + kProductKey, "NAME=Owner", "TYPE=reg_sz",
      "VALUE=%username%", "[Reg2]", "Root=HKEY_CURRENT_USER", "Method=ADDKEY", std::string("PATH=") + kProductKey,
      "NAME=Company", "TYPE=reg_sz", "VALUE=%companyname%", "[ini]", "inis=2", "[ini1]",
      "file=%appfolder%\\quietly.ini", "section=User", "name=Name", "value=%username%", "[ini2]",
      "file=%appfolder%\\quietly.ini", "section=User", "name=Company", "value=%companyname%", "[Startmenu]", "sms=1",
      "[sm1]", "name=Quietly", "path=%selected_startmenu%", "to=%appfolder%\\core.txt", "[Finish]", "Show=1",
      "ProgramFile=%appfolder%\\core.txt", "RunProgram=1", "ShowMsg=1", "ShowMsgT=Thank you."};
  lines.insert(lines.end(), rest.begin(), rest.end());
  return lines;
}

std::vector<std::string> UnattendedFixture::rollbackScript(const ProductOptions& options) const {
  std::vector<std::string> lines = productScript(options);
  // Position 1 is just below [General], the section this setting belongs to.
  lines.insert(lines.begin() + 1, "Rollback=1");
  for (const char* line : {"[env]", "envs=1", "[env1]", "mode=1", "value=%appfolder%"}) lines.push_back(line);
  // Comes last so that it still falls under [env1].
  lines.push_back(std::string("name=") + kRollbackVariable);
  return lines;
}

// Call it before the snapshot that the rolled-back machine is compared with. Each item differs
// from what the run writes, so a step left undone shows.
void UnattendedFixture::makeEarlierState() {
  createFolderChain(dest);
  writeFile(dest + "\\core.txt", "an earlier core");
  // The year starts at bit 25 of a DOS time, so subtracting 0x02000000 gives 2003-01-01.
  setLastWriteTimeFromDos(dest + "\\core.txt", kDosTime - 0x02000000);  // a year before the package's
  writeFile(dest + "\\quietly.ini", "[User]\r\nName=Someone\r\n");
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, kProductKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) == ERROR_SUCCESS) {
    // The script writes Owner as reg_sz, so the rollback has to bring back the type as well as the
    // text. The length, 11, is ten characters and the null.
    RegSetValueExA(key, "Owner", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>("%USERNAME%"), 11);
    RegCloseKey(key);
  }
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, win32::kSystemEnvironmentKey, 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
    RegSetValueExA(key, kRollbackVariable, 0, REG_SZ, reinterpret_cast<const BYTE*>("before"), 7);
    RegCloseKey(key);
  }
}

Files UnattendedFixture::productFiles() const {
  return {{"%componentdir%\\core.txt", kCore}, {"%componentdir%\\doc.txt", kDoc}, {"%componentdir%\\extra.txt", kExtra}};
}

// The output path is the same for each call, so run one package before building the next, as the
// upgrade case does.
std::string UnattendedFixture::package(const std::vector<std::string>& scriptLines, const Files& files, bool damaged,
                                      const std::string& runtime) {
  const std::string parts = work / "parts\\";
  createFolderChain(parts);
  PackageSpec spec;
  spec.script = script(scriptLines);
  // The real uninstaller, as twpack carries it: the cases that install leave it in the
  // Windows folder, where a later case's removal runs it.
  spec.entries["unmtw32.ex_"] = readWholeFile(hostPath(TW_UNINSTALLER_EXE));
  // Comes after the uninstaller, so a case can replace that entry too by using its name.
  for (const auto& [name, bytes] : setupEntries) spec.entries[name] = bytes;
  spec.compressionLevel = 1;
  writeSetupArchive(parts, spec);
  const std::vector<IndexEntry> entries = writeSolidDataArchive(parts, files, kDosTime, solidBlockLimit);
  if (damaged) {
    // The block's stream length is at +4 of its header; the middle of the stream is changed.
    std::string bytes = readWholeFile(parts + "Data.iyz");
    // damagedEntry counts in the order of files; at() throws if it is past the end.
    const size_t at = static_cast<size_t>(entries.at(damagedEntry).offset);
    const uint32_t length = readLe32(reinterpret_cast<const unsigned char*>(bytes.data()) + at + 4);
    // XOR with a nonzero value always changes the byte. Half the length lands inside the stream,
    // leaving the block's header intact.
    bytes[at + kSolidBlockHeaderSize + length / 2] ^= 0x5a;
    writeFile(parts + "Data.iyz", bytes);
  }
  const std::string out = pkg + "setup.exe";
  PackageWriter writer(out, runtime.empty() ? runtimePath() : runtime);
  for (const char* name : {"setup.idx", "setup.iyz", "Data.idx", "Data.iyz"}) writer.addFile(name, parts + name);
  writer.finish();
  // The parts go only once finish() has completed the package.
  removeFolderTree(parts);
  return out;
}

// A run that hangs is killed and fails the case without throwing, so the caller goes on with ~0u,
// which matches none of the expected exit codes.
DWORD UnattendedFixture::run(const std::string& exe, const std::string& arguments,
                             const std::map<std::string, std::string>& env, bool ownTemp) {
  SetupProcess p(AsWritten{}, exe, arguments, ownTemp ? tmp : "", env);
  if (!p.waitForExit(kUnattendedTimeout)) {
    ADD_FAILURE() << exe << " " << arguments << " did not end within " << kUnattendedTimeout << " ms";
    p.kill();
    return ~0u;
  }
  return p.exitCode();
}

// A missing or unreadable log fails the case but returns an empty one, so check for that before
// calling front() or back().
Log UnattendedFixture::readLog(const std::string& path) const {
  if (!fileExists(path)) {
    ADD_FAILURE() << "no log at " << path;
    return {};
  }
  try {
    return parseDeploymentLog(readWholeFile(path));
  } catch (const std::exception& e) {
    ADD_FAILURE() << path << ": " << e.what();
    return {};
  }
}

// The order is fixed, whatever order /COMPONENTS names: "3,2" still gives Core, Docs, Extras.
// Tests compare the whole list.
std::vector<std::string> UnattendedFixture::installedComponents() const {
  std::vector<std::string> found;
  if (fileExists(dest + "\\core.txt")) found.push_back("Core");
  if (fileExists(dest + "\\docs\\doc.txt")) found.push_back("Docs");
  if (fileExists(dest + "\\extras\\extra.txt")) found.push_back("Extras");
  return found;
}

// The marker tells an absent value from one that is present but empty.
std::string UnattendedFixture::registryValue(const std::string& name) const {
  return win32::readRegistryString(HKEY_CURRENT_USER, kProductKey, name).value_or("<missing>");
}

// Both names must match exactly, case included; the log's order is kept, so tests may index the
// result.
Log linesOf(const Log& log, const std::string& phase, const std::string& action) {
  Log out;
  for (const DeploymentLogEntry& e : log)
    if (e.phase == phase && e.action == action) out.push_back(e);
  return out;
}

std::string describe(const Log& log) {
  std::string s;
  for (const DeploymentLogEntry& e : log)
    s += e.time + " | " + e.phase + " | " + e.action + " | " + e.target + " | " + e.result + " | " + e.detail + "\n";
  return s;
}

// A case-sensitive substring search. The first line quotes the command line, so leave it out when
// looking for a switch at fault.
bool mentions(const Log& log, const std::string& text) {
  for (const DeploymentLogEntry& e : log) {
    for (const std::string* f : {&e.phase, &e.action, &e.target, &e.result, &e.detail})
      if (f->find(text) != std::string::npos) return true;
  }
  return false;
}

// The process id keeps test processes running side by side from opening each other's events. Both
// events are manual-reset and start unset: once set they stay set, so neither side misses a signal
// that came before its wait.
RegisterGate::RegisterGate(const std::string& name)
    : name_("TidewrightTestGate." + name + "." + toDecimal(static_cast<int64_t>(GetCurrentProcessId()))),
      reached_(CreateEventA(nullptr, TRUE, FALSE, (name_ + ".reached").c_str())),
      release_(CreateEventA(nullptr, TRUE, FALSE, (name_ + ".release").c_str())) {
  if (!reached_ || !release_) throw std::runtime_error("cannot make the events of gate " + name_);
}

// Releases first, so that a test that stops early does not leave a setup held; closing the handles
// alone would not signal it.
RegisterGate::~RegisterGate() {
  release();
  CloseHandle(reached_);
  CloseHandle(release_);
}

// False means a timeout or a failed wait alike.
bool RegisterGate::waitReached(DWORD milliseconds) const {
  return WaitForSingleObject(reached_, milliseconds) == WAIT_OBJECT_0;
}

void RegisterGate::release() const { SetEvent(release_); }

// TW_REGISTER_GATE here is the build's path to the DLL; environment() uses the same spelling as a
// variable name that carries the gate's name.
std::string RegisterGate::dll() { return readWholeFile(hostPath(TW_REGISTER_GATE)); }

}  // namespace tw::test
