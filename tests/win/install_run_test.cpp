// The installation run on the real file system and registry of the Wine prefix, through a
// recording view that answers every question from the test's list and notes every call. The
// same phases serve the progress window (tests/e2e/install_test.cpp drives that one).
#include <windows.h>
#include <objbase.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/crlf_lines.h"
#include "deployment_check.h"
#include "install/deployment_log.h"
#include "install/existing_file_rule.h"
#include "install/install_driver.h"
#include "install/uninstall_registration.h"
#include "build_solid_archive.h"
#include "package/archive_format.h"
#include "package/archive_writer.h"
#include "registry_override.h"
#include "support/plant_link.h"
#include "support/temp_folder.h"
#include "util/file_io.h"
#include "util/path.h"
#include "util/text.h"

namespace tw {
namespace {

using test::linesOf;
using test::readFile;
using test::TempFolder;
using test::writeFile;

constexpr uint32_t kTime = 0x30210000;
constexpr char kSessionManager[] = "System\\CurrentControlSet\\Control\\Session Manager";

// The file-exists question's replies: the five buttons and the close box.
enum Reply { Overwrite = 1, Skip = 2, CancelRun = 3, OverwriteAll = 4, SkipAll = 5 };

class RecordingView : public InstallView {
 public:
  explicit RecordingView(ProgressState& state) : state_(&state) {}

  void setStatus(const std::string& t) override { status = t, events.push_back("status " + t); }
  void setDetail(const std::string& t) override { detail = t, events.push_back("detail " + t); }
  void setGaugeMax(int32_t m) override { max = m < 1 ? 1 : m; }
  void setGaugePosition(int32_t p) override { position = p < 0 ? 0 : p > max ? max : p; }
  int32_t gaugePosition() const override { return position; }
  void setGaugeTimer(bool on) override { timer = on; }
  void repaintGauge() override {}
  void update() override {}
  void processMessages() override {
    ++pumps;
    if (timer) setGaugePosition(state_->DoneBytes + state_->CurFileBytes);
    if (onPump) onPump();
  }
  MessageAnswer showMessage(const RunMessage& m) override {
    messages.push_back(m);
    events.push_back("message " + m.text);
    if (onMessage) onMessage(m);
    if (answers.empty()) {
      if (m.buttons == MessageButtons::Ok) return MessageAnswer::Ok;
      // A question the case did not expect: answered so that no loop goes on asking.
      ADD_FAILURE() << "unanswered question: " << m.text;
      return m.buttons == MessageButtons::YesNo ? MessageAnswer::No : MessageAnswer::Cancel;
    }
    MessageAnswer a = answers.front();
    answers.pop_front();
    return a;
  }
  void askFileExists(const std::string& target) override {
    asked.push_back(target);
    Reply r = replies.empty() ? Overwrite : replies.front();
    if (!replies.empty()) replies.pop_front();
    switch (r) {
      case OverwriteAll: state_->OverwriteAll = true; break;
      case SkipAll: state_->SkipAll = true; break;
      default: state_->ExistsAnswer = r; break;
    }
  }
  bool decidesExistingFilesByRule() const override { return byRule; }
  void proposeRestart() override { restartProposed = true; }
  void closeDownSetup() override { closedDown = true; }
  void runCompleted() override { completed = true; }

  std::vector<std::string> events;
  std::vector<RunMessage> messages;
  std::vector<std::string> asked;
  std::deque<MessageAnswer> answers;
  std::deque<Reply> replies;
  std::function<void(const RunMessage&)> onMessage;
  std::function<void()> onPump;
  std::string status, detail;
  int32_t max = 1, position = 0;
  bool timer = false, restartProposed = false, closedDown = false, completed = false;
  bool byRule = false;  // a view with no person: existing files decided by rule
  int pumps = 0;

 private:
  ProgressState* state_;
};

class TableVariables : public PathVariableProvider {
 public:
  std::string value(PathVariable v) const override {
    auto it = values.find(v);
    return it == values.end() ? std::string() : it->second;
  }
  std::map<PathVariable, std::string> values;
};

std::string script(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += l + "\r\n";
  return s;
}

// Bytes that do not compress, so stored sizes are known.
std::string randomBytes(size_t n, uint32_t seed) {
  std::string s(n, '\0');
  uint32_t x = seed * 2654435761u + 1;
  for (size_t i = 0; i < n; ++i) {
    x = x * 1103515245u + 12345u;
    s[i] = static_cast<char>(x >> 23);
  }
  return s;
}

class InstallRunTest : public ::testing::Test {
 public:
  void SetUp() override {
    createFolder(src);
    createFolder(tmp);
    createFolder(win);
    vars.values[PathVariable::AppFolder] = dest;
    vars.values[PathVariable::Windows] = withoutTrailingBackslash(win);
    language.setText(16, "Error %err%: could not copy the uninstaller.");
    for (int line = 17; line <= 47; ++line) language.setText(line, "line " + toDecimal(line) + " %err%");
    language.setText(140, "line 140");
  }

  // The data archive in src (and its index copied into tmp), the script in tmp, the setup
  // archive with the uninstaller in src. In one volume the data archive is solid, as twpack
  // writes it by default; in volumes, chunked.
  void package(const std::string& text, const std::vector<std::pair<std::string, std::string>>& entries,
               ArchiveWriterOptions options = {}) {
    if (options.volumeSize == 0) {
      writeSolidDataArchive(entries, kSolidBlockSize);
    } else {
      ArchiveWriter data(src + "Data.idx", src, options);
      for (const auto& e : entries) data.addBytes(e.first, e.second, kTime);
      data.finish();
      volumes = data.volumePaths();
    }
    CopyFileA((src + "Data.idx").c_str(), (tmp + "Data.idx").c_str(), FALSE);
    writeFile(tmp + "Setup.mtw", text);
    ArchiveWriterOptions setupOptions;
    setupOptions.dataFileName = "Setup.iyz";
    ArchiveWriter setupArchive(src + "Setup.idx", src, setupOptions);
    setupArchive.addBytes("unmtw32.ex_", "MZ uninstaller", kTime);
    setupArchive.finish();
  }

  // The same with a solid data archive: entries of one group share blocks of at most
  // blockLimit bytes.
  void solidPackage(const std::string& text, const std::vector<std::pair<std::string, std::string>>& entries,
                    uint32_t blockLimit) {
    package(text, {});
    writeSolidDataArchive(entries, blockLimit);
    CopyFileA((src + "Data.idx").c_str(), (tmp + "Data.idx").c_str(), FALSE);
  }
  // The data archive in src as twpack's solid writer lays it out, blocks of at most blockLimit.
  void writeSolidDataArchive(const std::vector<std::pair<std::string, std::string>>& entries, uint32_t blockLimit) {
    std::vector<twpack::SolidInput> inputs;
    removeFolderTree(root / "in");
    createFolder(root / "in");
    for (size_t i = 0; i < entries.size(); ++i) {
      const std::string source = root / ("in\\" + std::to_string(i));
      writeFile(source, entries[i].second);
      inputs.push_back({entries[i].first, source, entries[i].second.size(), kTime, 0});
    }
    solid = twpack::writeSolidArchive(inputs, src + "Data.idx", src + "Data.iyz", 1, 1, blockLimit,
                                      twpack::kLoneBlockSize, {}, {});
    volumes = {src + "Data.iyz"};
  }
  twpack::SolidArchive solid;

  PhaseOutcome run(std::vector<std::string> components = {"1"}, std::vector<std::string> sizes = {}) {
    InstallSetup setup;
    setup.tempFolder = tmp;
    setup.sourceFolder = src;
    setup.destinationFolder = dest;
    setup.windowsFolder = win;
    setup.appname = "Demo";
    setup.appVersion = appVersion;
    setup.allowDowngrade = allowDowngrade;
    setup.selComponents = std::move(components);
    setup.selSizes = std::move(sizes);
    InstallContext ctx(view, state, language, extractor, setup, registerFiles);
    deployment.close();
    deployment.open(deploymentPath);
    ctx.deployment = &deployment;
    PhaseOutcome outcome = runInstallation(ctx, vars);
    exitCode = runExitCode(ctx, outcome);
    deployment.close();
    return outcome;
  }
  ExitCode exitCode = ExitCode::Installed;  // what the last run gives the setup
  std::string appVersion;                   // General/AppVersion of the next run
  bool allowDowngrade = false;

  // The run's deployment log, "phase | action | target | result | detail" a line, each line that
  // says something was made held against the system first.
  std::vector<std::string> deployed() {
    std::vector<DeploymentLogEntry> entries = test::readDeploymentLog(deploymentPath);
    test::expectLinesMatchTheSystem(entries);
    return test::briefs(entries, true);
  }
  // The deployment log's last lines, as many as expected has: a run that stops logs nothing
  // after its last step.
  void expectDeploymentEndsWith(const std::vector<std::string>& expected) {
    std::vector<std::string> lines = deployed();
    ASSERT_GE(lines.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(lines.end() - expected.size(), lines.end()), expected);
  }
  // The deployment log from its first line of phase, as many lines as expected has.
  void expectDeploymentFrom(const std::string& phase, const std::vector<std::string>& expected) {
    std::vector<std::string> lines = deployed();
    auto first = std::find_if(lines.begin(), lines.end(),
                              [&](const std::string& l) { return l.rfind(phase + " | ", 0) == 0; });
    ASSERT_LE(expected.size(), static_cast<size_t>(lines.end() - first)) << phase;
    EXPECT_EQ(std::vector<std::string>(first, first + expected.size()), expected);
  }
  // A message as the deployment log holds it.
  std::string asked(const char* phase, size_t index, const char* answer) const {
    if (index >= view.messages.size()) return "no message " + std::to_string(index);
    const RunMessage& m = view.messages[index];
    return std::string(phase) + " | message | " + m.text + " | " + answer + " | " + m.caption;
  }

  std::vector<std::string> logBody() {
    std::vector<std::string> lines = linesOf(readFile(dest + "\\uninstall.uni"));
    EXPECT_GE(lines.size(), 3u);
    if (lines.size() < 3) return {};
    EXPECT_EQ(lines[0], "501");
    EXPECT_EQ(lines[1], "Demo");
    return std::vector<std::string>(lines.begin() + 3, lines.end());
  }
  std::vector<RunMessageId> messageIds() const {
    std::vector<RunMessageId> ids;
    for (const RunMessage& m : view.messages) ids.push_back(m.id);
    return ids;
  }
  // What the run left in the temporary folder besides what the setup start put there.
  std::vector<std::string> tmpLeftovers() const {
    std::vector<std::string> out;
    for (const FolderEntry& e : listFolder(tmp)) {
      std::string n = asciiLower(e.name);
      if (n != "setup.mtw" && n != "setup.mt2" && n != "data.idx" && n != "unmtw32.ex_") out.push_back(e.name);
    }
    return out;
  }
  std::string d(const std::string& name) const { return dest + "\\" + name; }
  // A fresh start for the next case of a table.
  void reset() {
    removeFolderTree(dest);
    removeFolderTree(tmp);
    createFolder(tmp);
    view = RecordingView(state);
    state = ProgressState();
    registerFiles.clear();
  }

  TempFolder root;
  std::string src = root / "src\\";
  std::string tmp = root / "tmp\\";
  std::string win = root / "win\\";
  std::string dest = root / "Dest Folder";
  std::vector<std::string> volumes;
  TableVariables vars;
  LanguageTable language;
  ProgressState state;
  RecordingView view{state};
  ArchiveExtractor extractor;
  std::vector<std::string> registerFiles;
  const std::string deploymentPath = root / "deployment.log";
  DeploymentLog deployment;
};

std::vector<std::string> component(const std::string& defaultdir, const std::vector<std::string>& entries) {
  std::vector<std::string> lines = {"[Files]", "Components=2", "C1=Main", "C2=Extra", "[Main]", "Desc=The program",
                                    "Size=100"};
  if (!defaultdir.empty()) lines.push_back("defaultdir=" + defaultdir);
  lines.insert(lines.end(), entries.begin(), entries.end());
  return lines;
}

// Every flag value of a file entry, each in a run of its own.
TEST_F(InstallRunTest, FlagDigits) {
  struct Case {
    const char* flags;
    bool existing;       // the target exists, read-only, before the run
    bool extracted;      // the target holds the entry afterwards
    bool logged;
    bool registered;
    bool folder;         // the target is a folder afterwards
    size_t questions;
    const char* deployed;  // the file phase's lines after the target's folder: "write", "backup" or "folder"
  };
  const Case cases[] = {
      {"1000", false, true, true, false, false, 0, "write"},  {"0000", false, true, false, false, false, 0, "write"},
      {"1", false, true, true, false, false, 0, "write"},     {"10x0", false, true, true, false, false, 0, "write"},
      {"", false, true, true, false, false, 0, "write"},      {"0010", false, true, false, true, false, 0, "write"},
      {"0100", true, true, false, false, false, 0, "backup"}, {"1100", true, true, true, false, false, 0, "backup"},
      {"0001", false, false, false, false, true, 0, "folder"}, {"1001", false, false, false, false, true, 0, "folder"},
      {"1000", true, true, true, false, false, 1, "write"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("flags \"") + c.flags + (c.existing ? "\", existing" : "\""));
    reset();
    std::string data = randomBytes(300000, 7);
    package(script(component("%appfolder%\\app",
                             {"\"%componentdir%\\bin\\app.exe\", \"C:\\build\\app.exe\"=" + std::string(c.flags)})),
            {{"%componentdir%\\bin\\app.exe", data}});
    std::string target = d("app\\bin\\app.exe");
    if (c.existing) {
      createFolderChain(d("app\\bin"));
      writeFile(target, "old");
      SetFileAttributesA(target.c_str(), FILE_ATTRIBUTE_READONLY);
    }
    ASSERT_EQ(run(), PhaseOutcome::Completed);
    EXPECT_TRUE(view.completed);
    if (c.folder) {
      EXPECT_TRUE(folderExists(target));
    } else {
      ASSERT_TRUE(fileExists(target));
      EXPECT_EQ(readFile(target) == data, c.extracted);
    }
    EXPECT_FALSE(pathExists(target + ".bak"));
    // A folder entry's folder is logged whatever its digits: it goes at the removal once empty.
    EXPECT_EQ(logBody(), c.logged   ? std::vector<std::string>{target}
                         : c.folder ? std::vector<std::string>{formatFolderLine(target)}
                                    : std::vector<std::string>{});
    EXPECT_EQ(registerFiles, c.registered ? std::vector<std::string>{target} : std::vector<std::string>{});
    EXPECT_EQ(view.asked.size(), c.questions);
    // The entry's bytes are no program: the registration phase names the file it could not
    // register.
    EXPECT_EQ(messageIds(), c.registered ? std::vector<RunMessageId>{RunMessageId::RegistrationFailed}
                                         : std::vector<RunMessageId>{});
    EXPECT_EQ(tmpLeftovers(), std::vector<std::string>{});
    // A backup is made of a file that is there and removed once the new copy is whole; a file
    // the question let overwrite is written over the old one.
    std::vector<std::string> files;
    if (!c.existing) files.push_back("files | create-folder | " + d("app\\bin") + " | ok | ");
    const std::string deployed = c.deployed;
    if (deployed == "backup") files.push_back("files | backup | " + target + " | ok | " + target + ".bak");
    if (deployed == "folder")
      files.push_back("files | create-folder | " + target + " | ok | ");
    else
      files.push_back("files | write | " + target + " | ok | 300000 bytes" + (c.questions ? " over the existing file" : ""));
    expectDeploymentFrom("files", files);
  }
}

// Without defaultdir the targets would lie under "%bla%" wherever the setup runs: refused,
// naming the entry, before anything is written.
TEST_F(InstallRunTest, NoDefaultdirIsRefused) {
  package(script(component("", {"\"%componentdir%\\app.exe\", \"x\"=1000"})), {{"%componentdir%\\app.exe", "data"}});
  EXPECT_EQ(run(), PhaseOutcome::Aborted);
  EXPECT_TRUE(state.CancelRequested);
  ASSERT_EQ(messageIds(), std::vector<RunMessageId>{RunMessageId::TargetNotFullPath});
  EXPECT_NE(view.messages[0].text.find("%componentdir%\\app.exe"), std::string::npos) << view.messages[0].text;
  EXPECT_NE(view.messages[0].text.find("%bla%\\app.exe"), std::string::npos) << view.messages[0].text;
  EXPECT_FALSE(pathExists(root / "%bla%"));
  EXPECT_FALSE(view.completed);
  EXPECT_EQ(logBody(), std::vector<std::string>{});
}

// The entry is looked up under the name as written, the target is the expanded path.
TEST_F(InstallRunTest, EntryNamesAreUnexpanded) {
  package(script(component("%appfolder%", {"\"%appfolder%\\x.dll\", \"C:\\b\\x.dll\"=1000",
                                           "\"%componentdir%\\sub\\y.txt\", \"C:\\b\\y.txt\"=1000"})),
          {{"%appfolder%\\x.dll", "dll"}, {"%componentdir%\\sub\\y.txt", "why"}});
  ASSERT_EQ(run(), PhaseOutcome::Completed);
  EXPECT_EQ(readFile(d("x.dll")), "dll");
  EXPECT_EQ(readFile(d("sub\\y.txt")), "why");
  EXPECT_EQ(logBody(), (std::vector<std::string>{d("x.dll"), d("sub\\y.txt")}));
  EXPECT_NE(readFile(tmp + "Setup.mt2").find("\"" + d("x.dll") + "\""), std::string::npos);
}

// Keys that are not two quoted fields name nothing; the entries around them install.
TEST_F(InstallRunTest, MalformedKeysAreSkipped) {
  package(script(component("%appfolder%", {"\"%componentdir%\\a.txt\"=1000", "%componentdir%\\b.txt, \"x\"=1000",
                                           "\"%componentdir%\\c.txt\", \"x\" junk=1000",
                                           " \"%componentdir%\\ok.txt\" , \"C:\\a\"\"b\" =1000"})),
          {{"%componentdir%\\a.txt", "a"}, {"%componentdir%\\b.txt", "b"}, {"%componentdir%\\c.txt", "c"},
           {"%componentdir%\\ok.txt", "d"}});
  ASSERT_EQ(run(), PhaseOutcome::Completed);
  EXPECT_FALSE(pathExists(d("a.txt")));
  EXPECT_FALSE(pathExists(d("b.txt")));
  EXPECT_FALSE(pathExists(d("c.txt")));
  EXPECT_EQ(logBody(), std::vector<std::string>{d("ok.txt")});
  EXPECT_TRUE(view.messages.empty());
}

// A path value holding "=" splits an expanded key where the unexpanded one does not: the run
// stops rather than install one entry's data under another's name.
TEST_F(InstallRunTest, KeysThatNoLongerPair) {
  vars.values[PathVariable::UserName] = "a=b";
  package(script(component("%appfolder%", {"\"%componentdir%\\%username%.txt\", \"x\"=1000",
                                           "\"%componentdir%\\two.txt\", \"x\"=1000"})),
          {{"%componentdir%\\%username%.txt", "1"}, {"%componentdir%\\two.txt", "2"}});
  EXPECT_EQ(run(), PhaseOutcome::Aborted);
  ASSERT_EQ(messageIds(), std::vector<RunMessageId>{RunMessageId::KeysDoNotPair});
  EXPECT_NE(view.messages[0].text.find("Main"), std::string::npos);
  EXPECT_FALSE(pathExists(d("two.txt")));
}

// The answers to existing files across two components, and what each leaves.
TEST_F(InstallRunTest, ExistingFilesAcrossComponents) {
  struct Case {
    const char* name;
    std::vector<Reply> replies;
    std::vector<bool> replaced;  // per file: a1 a2 b1 b2
    size_t questions;
    bool aborted;
    std::vector<const char*> deployed;  // per file reached: the deployment log's detail
  };
  const char* over = "4 bytes over the existing file";
  const char* kept = "the file exists";
  const char* keptAll = "the file exists (skip all)";
  const Case cases[] = {
      {"overwrite each", {Overwrite, Overwrite, Overwrite, Overwrite}, {true, true, true, true}, 4, false,
       {over, over, over, over}},
      {"skip then overwrite all", {Skip, OverwriteAll}, {false, true, true, true}, 2, false, {kept, over, over, over}},
      {"skip all", {SkipAll}, {false, false, false, false}, 1, false, {keptAll, keptAll, keptAll, keptAll}},
      {"overwrite, then skip all", {Overwrite, SkipAll}, {true, false, false, false}, 2, false,
       {over, keptAll, keptAll, keptAll}},
      // The cancel ends the log: nothing for the file it was given at.
      {"cancel in the second component", {Overwrite, Skip, CancelRun}, {true, false, false, false}, 3, true, {over, kept}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reset();
    std::vector<std::string> lines = component("%appfolder%\\a", {"\"%componentdir%\\1.txt\", \"x\"=1000",
                                                                  "\"%componentdir%\\2.txt\", \"x\"=1000"});
    lines.insert(lines.end(), {"[Extra]", "defaultdir=%appfolder%\\b", "\"%componentdir%\\1.txt\", \"x\"=1000",
                               "\"%componentdir%\\2.txt\", \"x\"=1000"});
    package(script(lines), {{"%componentdir%\\1.txt", "new1"}, {"%componentdir%\\2.txt", "new2"}});
    const std::vector<std::string> files = {d("a\\1.txt"), d("a\\2.txt"), d("b\\1.txt"), d("b\\2.txt")};
    for (const std::string& f : files) {
      createFolderChain(folderOf(f));
      writeFile(f, "old");
      SetFileAttributesA(f.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
    }
    view.replies.assign(c.replies.begin(), c.replies.end());
    EXPECT_EQ(run({"1", "2"}), c.aborted ? PhaseOutcome::Aborted : PhaseOutcome::Completed);
    EXPECT_EQ(view.asked.size(), c.questions);
    std::vector<std::string> logged;
    for (size_t i = 0; i < files.size(); ++i) {
      SCOPED_TRACE(files[i]);
      std::string content = readFile(files[i]);
      EXPECT_EQ(content != "old", c.replaced[i]);
      if (c.replaced[i]) logged.push_back(files[i]);
      // Every target the run reached lost its read-only attribute, kept or not.
      bool reached = i < c.questions || !c.aborted;
      EXPECT_EQ((GetFileAttributesA(files[i].c_str()) & FILE_ATTRIBUTE_READONLY) == 0, reached);
    }
    EXPECT_EQ(logBody(), logged);
    EXPECT_TRUE(view.messages.empty());
    EXPECT_EQ(view.completed, !c.aborted);
    std::vector<std::string> deployedFiles;
    for (size_t i = 0; i < c.deployed.size(); ++i) {
      const bool written = std::string(c.deployed[i]) == over;
      deployedFiles.push_back(std::string("files | ") + (written ? "write | " : "skip | ") + files[i] +
                              (written ? " | ok | " : " | skipped | ") + c.deployed[i]);
    }
    if (c.aborted)
      expectDeploymentEndsWith(deployedFiles);
    else
      expectDeploymentFrom("files", deployedFiles);
  }
}

class Held {
 public:
  explicit Held(const std::string& path)
      : h_(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr)) {}
  ~Held() {
    if (h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
  }
  bool ok() const { return h_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE h_;
};

std::vector<std::string> pendingRenames() {
  std::vector<std::string> out;
  HKEY key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSessionManager, 0, KEY_READ, &key) != ERROR_SUCCESS) return out;
  DWORD type = 0, size = 0;
  if (RegQueryValueExA(key, "PendingFileRenameOperations", nullptr, &type, nullptr, &size) == ERROR_SUCCESS) {
    std::string data(size, '\0');
    RegQueryValueExA(key, "PendingFileRenameOperations", nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size);
    size_t start = 0;
    // Pairs of names; an empty second name is a deletion.
    while (start < data.size()) {
      size_t end = data.find('\0', start);
      if (end == std::string::npos) end = data.size();
      out.push_back(data.substr(start, end - start));
      start = end + 1;
    }
    while (!out.empty() && out.back().empty()) out.pop_back();
  }
  RegCloseKey(key);
  return out;
}

// Another user's link in a destination they can write to, at the backup's name, to a file of
// theirs: the backup never goes through it and the file keeps its bytes; the product's file is
// replaced all the same.
TEST_F(InstallRunTest, ALinkAtTheBackupsNameIsNotFollowed) {
  package(script(component("%appfolder%", {"\"%componentdir%\\app.exe\", \"x\"=1100"})),
          {{"%componentdir%\\app.exe", "new program"}});
  createFolderChain(dest);
  writeFile(d("app.exe"), "old program");
  const std::string theirs = root / "theirs.txt";
  writeFile(theirs, "their bytes");
  test::PlantedLink link(theirs, d("app.exe.bak"));
  ASSERT_TRUE(link.ok());
  ASSERT_EQ(run(), PhaseOutcome::Completed);
  EXPECT_EQ(readFile(d("app.exe")), "new program");
  EXPECT_EQ(readFile(theirs), "their bytes");
  EXPECT_EQ(logBody(), std::vector<std::string>{d("app.exe")});
}

// A link at the uninstall log's name, to a file of theirs: the new log never goes through it.
TEST_F(InstallRunTest, ALinkAtTheUninstallLogsNameIsNotWrittenThrough) {
  package(script(component("%appfolder%", {"\"%componentdir%\\app.exe\", \"x\"=1000"})),
          {{"%componentdir%\\app.exe", "program"}});
  createFolderChain(dest);
  const std::string theirs = root / "theirs.txt";
  writeFile(theirs, "their bytes");
  test::PlantedLink link(theirs, d("uninstall.uni"));
  ASSERT_TRUE(link.ok());
  run();
  EXPECT_EQ(readFile(theirs), "their bytes");
  EXPECT_EQ(readFile(d("app.exe")), "program");
  // Where the link goes as a link, the log takes its place; Wine leaves it, and says so.
  if (messageIds().empty())
    EXPECT_EQ(logBody(), std::vector<std::string>{d("app.exe")});
  else
    EXPECT_EQ(messageIds(), std::vector<RunMessageId>{RunMessageId::UninstallLogNotCreated});
}

// The table the setup shows goes beside the log for the uninstaller, no line of the log.
TEST_F(InstallRunTest, TheTableTheSetupShowsGoesBesideTheLog) {
  package(script(component("%appfolder%", {"\"%componentdir%\\app.exe\", \"x\"=1000"})),
          {{"%componentdir%\\app.exe", "program"}});
  writeFile(tmp + "setup.lng", "Eins\r\nZwei\r\n");
  run();
  EXPECT_EQ(readFile(d("uninstall.lng")), "Eins\r\nZwei\r\n");
  EXPECT_EQ(logBody(), std::vector<std::string>{d("app.exe")});
}

// A link at that name, to a file of theirs: the table never goes through it.
TEST_F(InstallRunTest, ALinkAtTheTablesNameIsNotWrittenThrough) {
  package(script(component("%appfolder%", {"\"%componentdir%\\app.exe\", \"x\"=1000"})),
          {{"%componentdir%\\app.exe", "program"}});
  writeFile(tmp + "setup.lng", "Eins\r\nZwei\r\n");
  createFolderChain(dest);
  const std::string theirs = root / "theirs.lng";
  writeFile(theirs, "their bytes");
  test::PlantedLink link(theirs, d("uninstall.lng"));
  ASSERT_TRUE(link.ok());
  run();
  EXPECT_EQ(readFile(theirs), "their bytes");
  EXPECT_EQ(readFile(d("app.exe")), "program");
}

// A link at a target's name, another user's trap: to a name where nothing is yet (for a file
// the setup would create) and to a read-only file of theirs. The setup never writes through it,
// nor changes the attributes of what it leads to. Where the system can remove the link as a
// link the product's file takes its place; Wine cannot, and the run stops there, naming it.
TEST_F(InstallRunTest, ALinkAtATargetsNameIsNotWrittenThrough) {
  for (const bool toTheirs : {false, true}) {
    SCOPED_TRACE(toTheirs ? "a link to their file" : "a link to nothing");
    reset();
    package(script(component("%appfolder%", {"\"%componentdir%\\new.dll\", \"x\"=1000"})),
            {{"%componentdir%\\new.dll", "library"}});
    createFolderChain(dest);
    const std::string theirs = root / (toTheirs ? "theirs.dll" : "made-through-the-link.dll");
    if (toTheirs) {
      writeFile(theirs, "their bytes");
      SetFileAttributesA(theirs.c_str(), FILE_ATTRIBUTE_READONLY);
    }
    {
      test::PlantedLink link(theirs, d("new.dll"));
      ASSERT_TRUE(link.ok());
      view.replies = {Overwrite};
      const PhaseOutcome outcome = run();
      if (outcome == PhaseOutcome::Completed) {
        EXPECT_EQ(readFile(d("new.dll")), "library");
      } else {
        EXPECT_EQ(messageIds(), std::vector<RunMessageId>{RunMessageId::FileNotWritten});
        EXPECT_NE(view.messages.at(0).text.find(d("new.dll")), std::string::npos) << view.messages.at(0).text;
        expectDeploymentFrom("files", {"files | write | " + d("new.dll") + " | failed | the name leads elsewhere, through a link"});
        EXPECT_EQ(logBody(), std::vector<std::string>{});
      }
    }
    if (toTheirs) {
      EXPECT_EQ(readFile(theirs), "their bytes");
      EXPECT_TRUE(GetFileAttributesA(theirs.c_str()) & FILE_ATTRIBUTE_READONLY);
      SetFileAttributesA(theirs.c_str(), FILE_ATTRIBUTE_NORMAL);
      deleteFile(theirs);
    } else {
      EXPECT_FALSE(pathExists(theirs));
    }
  }
}

// A target held open without delete sharing: Overwrite cannot delete it, so the new copy goes
// in beside it as "new" and the restart renames are listed in Wininit.ini and as delayed moves.
TEST_F(InstallRunTest, FileInUseIsReplacedAtRestart) {
  test::RegistryOverride renames(HKEY_LOCAL_MACHINE, kSessionManager, "PendingFileRenameOperations");
  package(script(component("%appfolder%", {"\"%componentdir%\\app.exe\", \"x\"=1000",
                                           "\"%componentdir%\\after.txt\", \"x\"=1000"})),
          {{"%componentdir%\\app.exe", "new program"}, {"%componentdir%\\after.txt", "after"}});
  createFolderChain(dest);
  writeFile(d("app.exe"), "running program");
  writeFile(d("app.exe.bak"), "stale backup");
  Held held(d("app.exe"));
  ASSERT_TRUE(held.ok());
  view.replies = {Overwrite};
  ASSERT_EQ(run(), PhaseOutcome::Completed);
  EXPECT_EQ(exitCode, ExitCode::RestartRequired);
  EXPECT_EQ(view.asked.size(), 1u);
  EXPECT_EQ(readFile(d("app.exe")), "running program");
  EXPECT_EQ(readFile(d("app.new")), "new program");
  EXPECT_FALSE(pathExists(d("app.exe.bak")));
  EXPECT_TRUE(view.restartProposed);
  EXPECT_EQ(logBody(), std::vector<std::string>{d("after.txt")});
  expectDeploymentFrom("files", {"files | replace-at-restart | " + d("app.exe") + " | scheduled | 11 bytes in " + d("app.new") +
                                     "; the file is in use",
                                 "files | write | " + d("after.txt") + " | ok | 5 bytes"});
  char shortTarget[MAX_PATH];
  ASSERT_NE(GetShortPathNameA(d("app.exe").c_str(), shortTarget, MAX_PATH), 0u);
  EXPECT_EQ(linesOf(readFile(win + "wininit.ini")),
            (std::vector<std::string>{"[Rename]", d("app.old") + "=" + shortTarget, std::string(shortTarget) + "=" + d("app.new")}));
  // The same two moves for the NT family, in the same order; the system lists them as NT paths.
  std::vector<std::string> moves = pendingRenames();
  ASSERT_GE(moves.size(), 4u);
  std::vector<std::string> last(moves.end() - 4, moves.end());
  auto nt = [](const std::string& p) { return "\\??\\" + p; };
  EXPECT_TRUE(equalsIgnoreCase(last[0], nt(d("app.exe")))) << last[0];
  EXPECT_TRUE(equalsIgnoreCase(last[1], "!" + nt(d("app.old"))) || equalsIgnoreCase(last[1], nt(d("app.old"))))
      << last[1];
  EXPECT_TRUE(equalsIgnoreCase(last[2], nt(d("app.new")))) << last[2];
  EXPECT_TRUE(equalsIgnoreCase(last[3], "!" + nt(d("app.exe"))) || equalsIgnoreCase(last[3], nt(d("app.exe"))))
      << last[3];
}

// A file in use whose "new" name is taken as well: reported naming that file, the run ends
// instead of trying again without end.
TEST_F(InstallRunTest, FileInUseWithItsNewNameTaken) {
  package(script(component("%appfolder%", {"\"%componentdir%\\app.exe\", \"x\"=1000"})),
          {{"%componentdir%\\app.exe", "new program"}});
  createFolderChain(dest);
  writeFile(d("app.exe"), "running program");
  writeFile(d("app.new"), "someone's file");
  Held held(d("app.exe"));
  ASSERT_TRUE(held.ok());
  view.replies = {Overwrite};
  EXPECT_EQ(run(), PhaseOutcome::Aborted);
  ASSERT_EQ(messageIds(), std::vector<RunMessageId>{RunMessageId::RestartNameTaken});
  EXPECT_NE(view.messages[0].text.find(d("app.new")), std::string::npos);
  EXPECT_EQ(readFile(d("app.new")), "someone's file");
  EXPECT_FALSE(fileExists(win + "wininit.ini"));
  EXPECT_FALSE(view.restartProposed);
  expectDeploymentEndsWith({"files | replace-at-restart | " + d("app.exe") + " | failed | the file is in use and " + d("app.new") +
                                " exists",
                            asked("files", 0, "OK")});
}

// An entry across two volumes whose second is missing: the disk request repeats until the
// volume is there, or ends the run on Cancel.
TEST_F(InstallRunTest, NextVolume) {
  for (bool cancel : {false, true}) {
    SCOPED_TRACE(cancel ? "cancel" : "volume appears");
    reset();
    std::string data = randomBytes(500000, 3);
    ArchiveWriterOptions options;
    options.volumeSize = 200000;
    package(script(component("%appfolder%", {"\"%componentdir%\\big.bin\", \"x\"=1000",
                                             "\"%componentdir%\\next.txt\", \"x\"=1000"})),
            {{"%componentdir%\\big.bin", data}, {"%componentdir%\\next.txt", "next"}}, options);
    ASSERT_GE(volumes.size(), 2u);
    std::string hidden = root / "away.bin";
    ASSERT_TRUE(MoveFileA(volumes[1].c_str(), hidden.c_str()));
    int asks = 0;
    view.onMessage = [&](const RunMessage& m) {
      if (m.id == RunMessageId::NextDisk && ++asks == 2 && !cancel) MoveFileA(hidden.c_str(), volumes[1].c_str());
    };
    view.answers = {MessageAnswer::Ok, cancel ? MessageAnswer::Cancel : MessageAnswer::Ok};
    PhaseOutcome outcome = run();
    for (const RunMessage& m : view.messages) {
      EXPECT_EQ(m.id, RunMessageId::NextDisk);
      EXPECT_EQ(m.text, "line 28 ");
      EXPECT_EQ(m.caption, "line 29 %err%");
      EXPECT_EQ(m.buttons, MessageButtons::OkCancel);
      EXPECT_EQ(m.icon, MessageIcon::Warning);
    }
    if (cancel) {
      EXPECT_EQ(outcome, PhaseOutcome::Aborted);
      EXPECT_EQ(view.messages.size(), 2u);
      EXPECT_FALSE(pathExists(d("big.bin")));
      EXPECT_FALSE(pathExists(d("next.txt")));
      EXPECT_EQ(logBody(), std::vector<std::string>{});
      expectDeploymentEndsWith({asked("files", 1, "Cancel"),
                                "files | write | " + d("big.bin") + " | failed | the next disk was not given: " + volumes[1]});
    } else {
      EXPECT_EQ(outcome, PhaseOutcome::Completed);
      // OK with the volume still missing asks again; the second OK finds it.
      EXPECT_EQ(view.messages.size(), 2u);
      EXPECT_EQ(readFile(d("big.bin")), data);
      EXPECT_EQ(logBody(), (std::vector<std::string>{d("big.bin"), d("next.txt")}));
      expectDeploymentFrom("files", {asked("files", 0, "OK"), asked("files", 1, "OK"),
                                     "files | write | " + d("big.bin") + " | ok | 500000 bytes",
                                     "files | write | " + d("next.txt") + " | ok | 4 bytes"});
    }
    EXPECT_EQ(tmpLeftovers(), std::vector<std::string>{});
  }
}

// Backup mode over an entry across two volumes: the attempt that resumes after the next disk
// keeps the backup of the earlier file it made, so when the rest of the entry then proves
// damaged the earlier file is still there, as after any failed entry in backup mode.
TEST_F(InstallRunTest, ABackupOutlivesTheNextDisk) {
  std::string data = randomBytes(500000, 4);
  ArchiveWriterOptions options;
  options.volumeSize = 200000;
  package(script(component("%appfolder%", {"\"%componentdir%\\big.bin\", \"x\"=1100"})),
          {{"%componentdir%\\big.bin", data}}, options);
  ASSERT_GE(volumes.size(), 2u);
  createFolderChain(d(""));
  writeFile(d("big.bin"), "the earlier file");
  // The disk given is a damaged copy of the next volume.
  std::string next = readFile(volumes[1]);
  next[next.size() / 2] ^= 0x5a;
  std::string hidden = root / "damaged.bin";
  writeFile(hidden, next);
  ASSERT_TRUE(DeleteFileA(volumes[1].c_str()));
  view.onMessage = [&](const RunMessage& m) {
    if (m.id == RunMessageId::NextDisk) MoveFileA(hidden.c_str(), volumes[1].c_str());
  };
  view.answers = {MessageAnswer::Ok};
  EXPECT_EQ(run(), PhaseOutcome::Aborted);
  ASSERT_EQ(messageIds(), (std::vector<RunMessageId>{RunMessageId::NextDisk, RunMessageId::CorruptData}));
  EXPECT_EQ(readFile(d("big.bin.bak")), "the earlier file");
}

// The data archive missing: OK tries again from the start, Cancel ends the run.
TEST_F(InstallRunTest, MissingArchive) {
  for (bool cancel : {false, true}) {
    SCOPED_TRACE(cancel ? "cancel" : "archive put back");
    reset();
    package(script(component("%appfolder%", {"\"%componentdir%\\a.txt\", \"x\"=1000"})), {{"%componentdir%\\a.txt", "A"}});
    std::string hidden = root / "away.iyz";
    ASSERT_TRUE(MoveFileA((src + "Data.iyz").c_str(), hidden.c_str()));
    view.onMessage = [&](const RunMessage&) {
      if (!cancel) MoveFileA(hidden.c_str(), (src + "Data.iyz").c_str());
    };
    view.answers = {cancel ? MessageAnswer::Cancel : MessageAnswer::Ok};
    EXPECT_EQ(run(), cancel ? PhaseOutcome::Aborted : PhaseOutcome::Completed);
    ASSERT_EQ(messageIds(), std::vector<RunMessageId>{RunMessageId::ArchiveMissing});
    const RunMessage& m = view.messages[0];
    EXPECT_EQ(m.text, "line 26 " + src + "Data.*");
    EXPECT_EQ(m.caption, "line 27 %err%");
    EXPECT_EQ(m.buttons, MessageButtons::OkCancel);
    EXPECT_EQ(m.icon, MessageIcon::Error);
    EXPECT_EQ(state.ExistsAnswer, cancel ? 2 : 1);
    EXPECT_EQ(pathExists(d("a.txt")), !cancel);
    if (cancel)
      expectDeploymentEndsWith({asked("files", 0, "Cancel"), "files | write | " + d("a.txt") + " | failed | " +
                                                                  describeExtractResult(ExtractResult::ArchiveMissing)});
    else
      expectDeploymentFrom("files", {asked("files", 0, "OK"), "files | write | " + d("a.txt") + " | ok | 1 bytes"});
  }
}

// Damaged data, a missing index copy: the message of each, then the run ends.
TEST_F(InstallRunTest, FatalExtractionResults) {
  struct Case {
    const char* name;
    std::function<void(InstallRunTest&)> spoil;
    RunMessageId id;
    std::string text;   // with the test's folders put in by the case
    std::string caption;
    ExtractResult result;  // why the deployment log says the first file failed
  };
  const Case cases[] = {
      {"damaged data",
       [](InstallRunTest& t) {
         std::string bytes = readFile(t.src + "Data.iyz");
         bytes[bytes.size() - 40] ^= 0x55;
         writeFile(t.src + "Data.iyz", bytes);
       },
       RunMessageId::CorruptData, "line 20 108", "line 22 %err%", ExtractResult::Damaged},
      {"index copy missing", [](InstallRunTest& t) { deleteFile(t.tmp + "Data.idx"); }, RunMessageId::IndexMissing,
       "line 24 TMP" "Data.idx", "line 25 %err%", ExtractResult::IndexMissing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reset();
    std::string data = randomBytes(400000, 9);
    package(script(component("%appfolder%", {"\"%componentdir%\\a.bin\", \"x\"=1000",
                                             "\"%componentdir%\\b.txt\", \"x\"=1000"})),
            {{"%componentdir%\\b.txt", "B"}, {"%componentdir%\\a.bin", data}});
    c.spoil(*this);
    EXPECT_EQ(run(), PhaseOutcome::Aborted);
    EXPECT_EQ(exitCode, ExitCode::FatalError);
    ASSERT_EQ(messageIds(), std::vector<RunMessageId>{c.id});
    EXPECT_EQ(view.messages[0].text, replaceAll(c.text, "TMP", tmp));
    EXPECT_EQ(view.messages[0].caption, c.caption);
    EXPECT_EQ(view.messages[0].icon, MessageIcon::Error);
    EXPECT_EQ(view.messages[0].buttons, MessageButtons::Ok);
    EXPECT_FALSE(pathExists(d("b.txt")));
    EXPECT_EQ(logBody(), std::vector<std::string>{});
    EXPECT_EQ(tmpLeftovers(), std::vector<std::string>{});
    expectDeploymentEndsWith(
        {"files | write | " + d("a.bin") + " | failed | " + describeExtractResult(c.result), asked("files", 0, "OK")});
  }
}

// A disk that fills up: while the work file of an entry across two volumes is written, and
// while a target is written. Both give the disk-full message, and no target is left
// half-written.
TEST_F(InstallRunTest, FullDisk) {
  if (!folderExists("T:\\")) GTEST_SKIP() << "no drive T: (the full_disk_drive fixture maps it to a small tmpfs)";
  std::string data = randomBytes(400000, 5);
  for (bool workFileOnFullDisk : {true, false}) {
    SCOPED_TRACE(workFileOnFullDisk ? "work file" : "target");
    std::string full = createUniqueFolder("T:\\", "install-");
    reset();
    ArchiveWriterOptions options;
    if (workFileOnFullDisk) {
      tmp = full;
      options.volumeSize = 300000;
    } else {
      dest = full + "dest";
      vars.values[PathVariable::AppFolder] = dest;
      createFolder(dest);
    }
    package(script(component("%appfolder%", {"\"%componentdir%\\small.txt\", \"x\"=1000",
                                             "\"%componentdir%\\big.bin\", \"x\"=1000"})),
            {{"%componentdir%\\small.txt", "small"}, {"%componentdir%\\big.bin", data}}, options);
    EXPECT_EQ(run(), PhaseOutcome::Aborted);
    ASSERT_EQ(messageIds(), std::vector<RunMessageId>{RunMessageId::DiskFull});
    EXPECT_EQ(view.messages[0].text, "line 19 ");
    EXPECT_EQ(view.messages[0].caption, "Error");
    EXPECT_FALSE(pathExists(d("big.bin")));
    EXPECT_EQ(logBody(), std::vector<std::string>{d("small.txt")});
    EXPECT_FALSE(pathExists(tmp + "_mtwtmp.~"));
    expectDeploymentEndsWith({"files | write | " + d("small.txt") + " | ok | 5 bytes",
                              "files | write | " + d("big.bin") + " | failed | " +
                                  describeExtractResult(ExtractResult::DiskFull),
                              asked("files", 0, "OK")});
    removeFolderTree(full);
    tmp = root / "tmp\\";
    dest = root / "Dest Folder";
    vars.values[PathVariable::AppFolder] = dest;
  }
}

// An uninstall log that cannot be created (UndoFileName empty names the destination folder):
// a warning naming it, and the files install all the same.
TEST_F(InstallRunTest, LogThatCannotBeCreated) {
  std::vector<std::string> lines = component("%appfolder%", {"\"%componentdir%\\a.txt\", \"x\"=1000"});
  lines.insert(lines.begin(), {"[General]", "UndoFileName="});
  package(script(lines), {{"%componentdir%\\a.txt", "A"}});
  ASSERT_EQ(run(), PhaseOutcome::Completed);
  ASSERT_EQ(messageIds(), std::vector<RunMessageId>{RunMessageId::UninstallLogNotCreated});
  EXPECT_NE(view.messages[0].text.find(dest + "\\"), std::string::npos) << view.messages[0].text;
  EXPECT_EQ(view.messages[0].icon, MessageIcon::Warning);
  EXPECT_EQ(readFile(d("a.txt")), "A");
  expectDeploymentFrom("uninstall", {"uninstall | create-log | " + dest + "\\ | failed | the product cannot be uninstalled",
                                     asked("uninstall", 0, "OK")});
}

// A target that cannot be created (its folder is a file): named, the run ends.
TEST_F(InstallRunTest, TargetThatCannotBeWritten) {
  package(script(component("%appfolder%", {"\"%componentdir%\\sub\\a.txt\", \"x\"=1000"})),
          {{"%componentdir%\\sub\\a.txt", "A"}});
  createFolderChain(dest);
  writeFile(d("sub"), "a file where the folder should be");
  EXPECT_EQ(run(), PhaseOutcome::Aborted);
  ASSERT_EQ(messageIds(), std::vector<RunMessageId>{RunMessageId::FileNotWritten});
  EXPECT_NE(view.messages[0].text.find(d("sub\\a.txt")), std::string::npos) << view.messages[0].text;
  EXPECT_EQ(readFile(d("sub")), "a file where the folder should be");
  // The folder that could not be made, the file that could not be written and why, and nothing
  // after the message.
  expectDeploymentFrom("files", {"files | create-folder | " + d("sub") + " | failed | "});
  std::vector<std::string> lines = deployed();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines.back(), asked("files", 0, "OK"));
  EXPECT_EQ(lines[lines.size() - 2].rfind("files | write | " + d("sub\\a.txt") + " | failed | ", 0), 0u)
      << lines[lines.size() - 2];
}

// The gauge: M from SelSizes (a non-number adds nothing), the end just short of full, the
// status and detail lines of the last step; a missing C<n> installs nothing.
TEST_F(InstallRunTest, GaugeAndComponentSections) {
  package(script(component("%appfolder%", {"\"%componentdir%\\a.txt\", \"x\"=1000"})), {{"%componentdir%\\a.txt", "A"}});
  ASSERT_EQ(run({"1", "7"}, {"10000", "12x", "-"}), PhaseOutcome::Completed);
  EXPECT_EQ(view.max, 10001);
  EXPECT_EQ(view.position, 10001 - 100);
  EXPECT_EQ(view.status, "line 43 %err%");
  EXPECT_EQ(view.detail, "");
  EXPECT_TRUE(view.completed);
  EXPECT_FALSE(view.timer);
  EXPECT_TRUE(view.messages.empty());
  EXPECT_EQ(logBody(), std::vector<std::string>{d("a.txt")});
  EXPECT_EQ(state.DoneBytes, 1);
  // The status lines in their order.
  std::vector<std::string> statuses;
  for (const std::string& e : view.events) {
    if (e.rfind("status ", 0) == 0) statuses.push_back(e.substr(7));
  }
  EXPECT_EQ(statuses, (std::vector<std::string>{"line 140", "line 17 %err%", "line 18 %err%", "line 30 %err%",
                                                "Registering OCX files...", "line 43 %err%"}));
}

// A cancel confirmed while a file is copied: that file is finished and logged, nothing after it.
TEST_F(InstallRunTest, CancelDuringTheFilePhase) {
  std::string data = randomBytes(600000, 11);
  package(script(component("%appfolder%", {"\"%componentdir%\\1.bin\", \"x\"=1000", "\"%componentdir%\\2.bin\", \"x\"=1000"})),
          {{"%componentdir%\\1.bin", data}, {"%componentdir%\\2.bin", data}});
  view.onPump = [&] {
    if (view.detail == d("1.bin") && state.CurFileBytes > 0) state.CancelRequested = true;
  };
  EXPECT_EQ(run(), PhaseOutcome::Aborted);
  EXPECT_EQ(exitCode, ExitCode::Cancelled);
  EXPECT_EQ(readFile(d("1.bin")), data);
  EXPECT_FALSE(pathExists(d("2.bin")));
  EXPECT_EQ(logBody(), std::vector<std::string>{d("1.bin")});
  EXPECT_TRUE(view.messages.empty());
  EXPECT_FALSE(view.completed);
  EXPECT_EQ(tmpLeftovers(), std::vector<std::string>{});
  expectDeploymentEndsWith({"files | write | " + d("1.bin") + " | ok | 600000 bytes"});
}

// A cancel confirmed while the next entry is about to start (the setup's temporary folder is
// gone by then): the run stops before that entry, with no message.
TEST_F(InstallRunTest, CancelBeforeAnEntryStarts) {
  package(script(component("%appfolder%", {"\"%componentdir%\\1.txt\", \"x\"=1000", "\"%componentdir%\\2.txt\", \"x\"=1000"})),
          {{"%componentdir%\\1.txt", "1"}, {"%componentdir%\\2.txt", "2"}});
  view.onPump = [&] {
    if (view.detail == d("2.txt") && !state.CancelRequested) {
      state.CancelRequested = true;
      deleteFile(tmp + "Data.idx");
    }
  };
  EXPECT_EQ(run(), PhaseOutcome::Aborted);
  EXPECT_EQ(readFile(d("1.txt")), "1");
  EXPECT_FALSE(pathExists(d("2.txt")));
  EXPECT_EQ(logBody(), std::vector<std::string>{d("1.txt")});
  EXPECT_TRUE(view.messages.empty());
  expectDeploymentEndsWith({"files | write | " + d("1.txt") + " | ok | 1 bytes"});
}

// Text-like bytes, so that the blocks take their decoder some work.
std::string textLike(size_t n, uint32_t seed) {
  std::string s = randomBytes(n, seed);
  for (size_t i = 0; i < n; ++i) {
    if (i % 13 != 0) s[i] = static_cast<char>('a' + (i / 5) % 19);
  }
  return s;
}

// Solid archives, their blocks decoded ahead on workers while the files are written in order.
TEST_F(InstallRunTest, SolidBlocksDecodedAhead) {
  const std::vector<std::pair<std::string, std::string>> files = {
      {"1.bin", textLike(150000, 1)}, {"empty.txt", ""},         {"2.bin", textLike(90000, 2)},
      {"one.txt", "1"},               {"3.bin", textLike(260000, 3)}, {"4.bin", textLike(70000, 4)},
      {"5.bin", textLike(120000, 5)}};
  std::vector<std::string> keys;
  std::vector<std::pair<std::string, std::string>> entries;
  for (const auto& f : files) {
    keys.push_back("\"%componentdir%\\" + f.first + "\", \"x\"=1000");
    entries.push_back({"%componentdir%\\" + f.first, f.second});
  }
  // Stored in another order than the script asks for them: a block's entries are the writer's
  // to order.
  std::reverse(entries.begin(), entries.end());
  auto installed = [&](size_t n) {
    std::vector<std::string> log;
    for (size_t i = 0; i < n; ++i) log.push_back(d(files[i].first));
    return log;
  };
  enum Spoil { Nothing, MiddleBlock, CancelAtTheFirstFile };
  struct Case {
    const char* name;
    Spoil spoil;
  };
  for (const Case& c : {Case{"whole", Nothing}, Case{"a damaged middle block", MiddleBlock},
                        Case{"a cancel while the workers are busy", CancelAtTheFirstFile}}) {
    SCOPED_TRACE(c.name);
    reset();
    solidPackage(script(component("%appfolder%", keys)), entries, 64 * 1024);
    ASSERT_GE(solid.blockStarts.size(), 8u);
    // 3.bin lies in the middle blocks; the files after it in the script lie before it in the
    // data file, so theirs are decoded, and found sound, ahead of it.
    const IndexEntry& third = solid.entries[2];
    ASSERT_EQ(third.name, "%componentdir%\\3.bin");
    if (c.spoil == MiddleBlock) {
      std::string bytes = readFile(src + "Data.iyz");
      const size_t at = static_cast<size_t>(third.offset) + kSolidBlockHeaderSize + 50;
      bytes[at] = static_cast<char>(bytes[at] ^ 0x33);
      writeFile(src + "Data.iyz", bytes);
    }
    if (c.spoil == CancelAtTheFirstFile) {
      view.onPump = [&] {
        if (view.detail == d("1.bin") && state.CurFileBytes > 0) state.CancelRequested = true;
      };
    }
    const PhaseOutcome outcome = run();
    switch (c.spoil) {
      case Nothing:
        EXPECT_EQ(outcome, PhaseOutcome::Completed);
        EXPECT_TRUE(view.messages.empty());
        for (const auto& f : files) EXPECT_EQ(readFile(d(f.first)), f.second) << f.first;
        EXPECT_EQ(logBody(), installed(files.size()));
        EXPECT_EQ(state.DoneBytes, 150000 + 90000 + 1 + 260000 + 70000 + 120000);
        break;
      case MiddleBlock:
        EXPECT_EQ(outcome, PhaseOutcome::Aborted);
        EXPECT_EQ(exitCode, ExitCode::FatalError);
        ASSERT_EQ(messageIds(), std::vector<RunMessageId>{RunMessageId::CorruptData});
        EXPECT_EQ(view.messages[0].text, "line 20 108");
        for (size_t i = 0; i < 4; ++i) EXPECT_EQ(readFile(d(files[i].first)), files[i].second) << files[i].first;
        EXPECT_EQ(logBody(), installed(4));
        for (size_t i = 5; i < files.size(); ++i) EXPECT_FALSE(pathExists(d(files[i].first))) << files[i].first;
        expectDeploymentEndsWith({"files | write | " + d("3.bin") + " | failed | " +
                                      describeExtractResult(ExtractResult::Damaged),
                                  asked("files", 0, "OK")});
        break;
      case CancelAtTheFirstFile:
        EXPECT_EQ(outcome, PhaseOutcome::Aborted);
        EXPECT_EQ(exitCode, ExitCode::Cancelled);
        EXPECT_TRUE(view.messages.empty());
        EXPECT_EQ(readFile(d("1.bin")), files[0].second);
        for (size_t i = 1; i < files.size(); ++i) EXPECT_FALSE(pathExists(d(files[i].first))) << files[i].first;
        EXPECT_EQ(logBody(), installed(1));
        break;
    }
    EXPECT_EQ(tmpLeftovers(), std::vector<std::string>{});
  }
}

// The cancel check's abort question after a confirmed cancel in a later phase: Yes ends the
// run, No clears the flag and the run completes.
TEST_F(InstallRunTest, AbortQuestion) {
  for (bool yes : {true, false}) {
    SCOPED_TRACE(yes ? "yes" : "no");
    reset();
    package(script(component("%appfolder%", {})), {});
    bool pressed = false;
    view.onPump = [&] {
      if (view.status == "line 30 %err%" && !pressed) pressed = state.CancelRequested = true;
    };
    view.answers = {yes ? MessageAnswer::Yes : MessageAnswer::No};
    EXPECT_EQ(run(), yes ? PhaseOutcome::Aborted : PhaseOutcome::Completed);
    EXPECT_EQ(exitCode, yes ? ExitCode::Cancelled : ExitCode::Installed);
    ASSERT_EQ(messageIds(), std::vector<RunMessageId>{RunMessageId::AbortQuestion});
    const RunMessage& m = view.messages[0];
    EXPECT_EQ(m.textLine, 46);
    EXPECT_EQ(m.captionLine, 47);
    EXPECT_EQ(m.buttons, MessageButtons::YesNo);
    EXPECT_EQ(m.icon, MessageIcon::Error);
    EXPECT_EQ(m.defaultAnswer, MessageAnswer::No);
    EXPECT_EQ(state.CancelRequested, yes);
    EXPECT_EQ(view.completed, !yes);
    // Yes: the answer is the last line. No: the run goes on to the installed programs' entry.
    if (yes) {
      expectDeploymentEndsWith({asked("registry", 0, "Yes")});
    } else {
      expectDeploymentFrom("registry", {asked("registry", 0, "No")});
      const std::string last = deployed().back();
      EXPECT_EQ(last.rfind("uninstall | set-value | ", 0), 0u) << last;
    }
  }
}

// The uninstaller step: copied with its build number unless one of this build or later is
// installed; an archive without it gives the plain message with the extraction code.
TEST_F(InstallRunTest, UninstallerStep) {
  test::RegistryOverride build(HKEY_LOCAL_MACHINE, "software\\marlowen\\unmarlowen", "Build");
  struct Case {
    const char* build;  // nullptr: no value
    bool installed;     // unmarlowen.exe in the Windows folder before the run
    bool copied;
  };
  const Case cases[] = {{nullptr, false, true}, {"500", true, true}, {"501", true, false}, {"0777", true, false},
                        {"5.1", true, true},    {"501", false, true}};
  const std::string buildLine = "uninstall | set-value | HKEY_LOCAL_MACHINE\\software\\Marlowen\\Unmarlowen\\Build | ok | REG_SZ 501";
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.build ? c.build : "none") + (c.installed ? ", installed" : ""));
    reset();
    if (c.build)
      build.setString(c.build);
    else
      build.remove();
    deleteFile(win + "unmarlowen.exe");
    if (c.installed) writeFile(win + "unmarlowen.exe", "installed");
    package(script(component("%appfolder%", {})), {});
    ASSERT_EQ(run(), PhaseOutcome::Completed);
    EXPECT_EQ(readFile(win + "unmarlowen.exe"), c.copied ? "MZ uninstaller" : "installed");
    EXPECT_EQ(std::find(view.events.begin(), view.events.end(), "status line 17 %err%") != view.events.end(), c.copied);
    EXPECT_TRUE(view.messages.empty());
    const std::string installed = win + "unmarlowen.exe";
    if (c.copied)
      expectDeploymentFrom("uninstall", {"uninstall | create-log | " + d("uninstall.uni") + " | ok | ", buildLine,
                                         "uninstall | copy | " + installed + " | ok | from " + tmp + "unmtw32.ex_"});
    else
      expectDeploymentFrom("uninstall", {"uninstall | create-log | " + d("uninstall.uni") + " | ok | ",
                                         "uninstall | copy | " + installed + " | skipped | build " + c.build + " is installed"});
  }
  // No uninstaller in the setup archive (and none installed, so the step tries to copy it).
  reset();
  deleteFile(win + "unmarlowen.exe");
  package(script(component("%appfolder%", {})), {});
  ArchiveWriter empty(src + "Setup.idx", src, ArchiveWriterOptions{"Setup.iyz"});
  empty.finish();
  ASSERT_EQ(run(), PhaseOutcome::Completed);
  ASSERT_EQ(messageIds(), std::vector<RunMessageId>{RunMessageId::UninstallerMissing});
  EXPECT_EQ(view.messages[0].text, "Error 137: could not copy the uninstaller.");
  EXPECT_EQ(view.messages[0].caption, "");
  EXPECT_FALSE(view.messages[0].owned);
  EXPECT_EQ(view.messages[0].icon, MessageIcon::None);
  // Nothing to copy: the copy fails, and the log says why.
  expectDeploymentFrom("uninstall", {"uninstall | create-log | " + d("uninstall.uni") + " | ok | ",
                                     asked("uninstall", 0, "OK"), buildLine,
                                     "uninstall | copy | " + win + "unmarlowen.exe | failed | " +
                                         win32::systemErrorText(ERROR_FILE_NOT_FOUND) + "; from " + tmp + "unmtw32.ex_"});
}

}  // namespace
}  // namespace tw

namespace tw {
namespace {

// A log that cannot be created (an empty UndoFileName names the destination folder itself)
// is named in a warning, and the files install all the same.
TEST_F(InstallRunTest, ALogThatCannotBeCreatedIsReportedAndTheFilesStillInstall) {
  std::vector<std::string> lines = component("%appfolder%", {"\"%componentdir%\\a.txt\", \"a.txt\"=1000"});
  lines.insert(lines.begin(), {"[General]", "UndoFileName="});
  package(script(lines), {{"%componentdir%\\a.txt", "A"}});
  EXPECT_EQ(run(), PhaseOutcome::Completed);
  ASSERT_EQ(messageIds(), std::vector<RunMessageId>{RunMessageId::UninstallLogNotCreated});
  EXPECT_NE(view.messages[0].text.find(dest + "\\"), std::string::npos) << view.messages[0].text;
  EXPECT_EQ(view.messages[0].icon, MessageIcon::Warning);
  EXPECT_EQ(readFile(d("a.txt")), "A");
  EXPECT_TRUE(view.completed);
}

}  // namespace
}  // namespace tw

namespace tw {
namespace {

constexpr char kRunKey[] = "Software\\Tidewright\\RunTests";
constexpr char kRunVariable[] = "TW_RUN_VARIABLE";

// A run through every phase keeps a deployment log that parses back line by line, one line per
// step in the order taken, each phase under its name; every file, folder, key, value, INI entry,
// variable and shortcut it names is on the system as it says, and every file and folder the run
// left in the destination is named by a line. A refused value and a file that does not register
// are logged as failed, with the system's reason, before their messages.
TEST_F(InstallRunTest, TheDeploymentLogNamesEveryStepAsTheSystemHoldsIt) {
  test::RegistryOverride build(HKEY_LOCAL_MACHINE, "software\\marlowen\\unmarlowen", "Build");
  build.remove();
  ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
  const std::string key = std::string(kRunKey) + "\\Keys";
  // Keys made on the way to a volatile key are volatile too: its parent first.
  RegDeleteTreeA(HKEY_CURRENT_USER, kRunKey);
  HKEY made = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kRunKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &made, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(made);
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, (std::string(kRunKey) + "\\Volatile").c_str(), 0, nullptr,
                            REG_OPTION_VOLATILE, KEY_ALL_ACCESS, nullptr, &made, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(made);

  std::vector<std::string> lines = component("%appfolder%", {"\"%componentdir%\\bin\\a.txt\", \"x\"=1000",
                                                             "\"%componentdir%\\data\", \"x\"=0001",
                                                             "\"%componentdir%\\bin\\comp.ocx\", \"x\"=1010"});
  lines.insert(lines.end(),
               {"[Registry]", "Regs=4",
                "[Reg1]", "Root=HKEY_CURRENT_USER", "Method=ADDPATH", "path=" + key,
                "[Reg2]", "Root=HKEY_CURRENT_USER", "Method=ADDKEY", "PATH=" + key, "NAME=Folder", "VALUE=%appfolder%",
                "[Reg3]", "Root=HKEY_CURRENT_USER", "Method=ADDKEY", "PATH=" + std::string(kRunKey) + "\\Volatile\\Below",
                "NAME=Lost", "TYPE=reg_dword", "VALUE=7",
                // A key that cannot be made: no question, but the log says so.
                "[Reg4]", "Root=HKEY_CURRENT_USER", "Method=ADDPATH", "path=" + std::string(kRunKey) + "\\Volatile\\Key",
                "[ini]", "inis=1", "[ini1]", "file=%appfolder%\\app.ini", "section=Main", "name=Dir", "value=%appfolder%",
                "[env]", "envs=1", "[env1]", "mode=1", "name=" + std::string(kRunVariable), "value=%appfolder%\\bin",
                "[Startmenu]", "sms=1", "[sm1]", "name=App", "path=%appfolder%\\Menu", "to=%appfolder%\\bin\\a.txt"});
  package(script(lines), {{"%componentdir%\\bin\\a.txt", "hello"}, {"%componentdir%\\bin\\comp.ocx", "not a program"}});
  view.answers = {MessageAnswer::No};  // the refused value: go on with the next entry
  const PhaseOutcome outcome = run();
  ASSERT_EQ(outcome, PhaseOutcome::Completed);
  ASSERT_EQ(messageIds(), (std::vector<RunMessageId>{RunMessageId::RegistryWriteError, RunMessageId::RegistrationFailed}));

  const std::string hkcu = "HKEY_CURRENT_USER\\";
  const std::string entry = "HKEY_LOCAL_MACHINE\\" + std::string(kUninstallListKey) + "Demo";
  std::vector<std::string> expected = {
      "setup | create-folder | " + dest + " | ok | ",
      "uninstall | create-log | " + d("uninstall.uni") + " | ok | ",
      "uninstall | set-value | HKEY_LOCAL_MACHINE\\software\\Marlowen\\Unmarlowen\\Build | ok | REG_SZ 501",
      "uninstall | copy | " + win + "unmarlowen.exe | ok | from " + tmp + "unmtw32.ex_",
      "files | create-folder | " + d("bin") + " | ok | ",
      "files | write | " + d("bin\\a.txt") + " | ok | 5 bytes",
      "files | create-folder | " + d("data") + " | ok | ",
      "files | write | " + d("bin\\comp.ocx") + " | ok | 13 bytes",
      "registry | create-key | " + hkcu + key + " | ok | ",
      "registry | set-value | " + hkcu + key + "\\Folder | ok | REG_SZ " + dest,
      "registry | set-value | " + hkcu + kRunKey + "\\Volatile\\Below\\Lost | failed | the key cannot be opened: " +
          win32::systemErrorText(ERROR_CHILD_MUST_BE_VOLATILE) + "; reg_dword 7",
      asked("registry", 0, "No"),
      "registry | create-key | " + hkcu + kRunKey + "\\Volatile\\Key | failed | " +
          win32::systemErrorText(ERROR_CHILD_MUST_BE_VOLATILE),
      "ini | set-entry | " + d("app.ini") + " | ok | [Main] Dir=" + dest + " (new file)",
      "environment | set-variable | " + std::string(kRunVariable) + " | ok | " + d("bin"),
      "shortcuts | create-folder | " + d("Menu") + " | ok | ",
      "shortcuts | create-shortcut | " + d("Menu\\App.lnk") + " | ok | " + d("bin\\a.txt"),
      "registration | register | " + d("bin\\comp.ocx") + " | failed | the file does not load: " +
          win32::systemErrorText(ERROR_BAD_EXE_FORMAT),
      asked("registration", 1, "OK"),
      "uninstall | write-record | " + d("uninstall.uni.rec") + " | ok | ",
      "uninstall | create-key | " + entry + " | ok | "};
  // The entry's values: the data of each is held against the registry.
  for (const char* name : {"DisplayName", "UninstallString", "InstallLocation", "EstimatedSize", "InstallDate", "NoModify", "NoRepair",
                           "QuietUninstallString", "UninstallLogHash"})
    expected.push_back("uninstall | set-value | " + entry + "\\" + name + " | ok | *");
  std::vector<std::string> got = deployed();
  for (std::string& line : got) {
    if (line.rfind("uninstall | set-value | " + entry + "\\", 0) == 0) line = line.substr(0, line.rfind(" | ")) + " | *";
  }
  EXPECT_EQ(got, expected);

  // Everything in the destination is named by a line.
  std::vector<std::string> unnamed;
  std::function<void(const std::string&)> walk = [&](const std::string& folder) {
    for (const FolderEntry& e : listFolder(folder)) {
      const std::string path = folder + "\\" + e.name;
      if (std::none_of(got.begin(), got.end(),
                       [&](const std::string& l) { return l.find(" | " + path + " | ") != std::string::npos; }))
        unnamed.push_back(path);
      if (e.isFolder) walk(path);
    }
  };
  walk(dest);
  EXPECT_EQ(unnamed, std::vector<std::string>{});

  CoUninitialize();
  RegDeleteTreeA(HKEY_CURRENT_USER, kRunKey);
  RegDeleteTreeA(HKEY_LOCAL_MACHINE, entry.substr(std::string("HKEY_LOCAL_MACHINE\\").size()).c_str());
  HKEY env = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, win32::kSystemEnvironmentKey, 0, KEY_SET_VALUE, &env) == ERROR_SUCCESS) {
    RegDeleteValueA(env, kRunVariable);
    RegCloseKey(env);
  }
}

}  // namespace
}  // namespace tw

namespace tw {
namespace {

const std::string kDemoEntry = std::string(kUninstallListKey) + "Demo";

std::string demoEntryValue(const char* name) {
  char buffer[1024];
  DWORD size = sizeof buffer;
  if (RegGetValueA(HKEY_LOCAL_MACHINE, kDemoEntry.c_str(), name, RRF_RT_REG_SZ, nullptr, buffer, &size) != ERROR_SUCCESS)
    return "<missing>";
  return buffer;
}

// The runs over an installation of the same product: each case starts with no entry of Demo
// and leaves none.
class OverInstallationTest : public InstallRunTest {
 public:
  void SetUp() override {
    InstallRunTest::SetUp();
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, kDemoEntry.c_str());
  }
  void TearDown() override { RegDeleteTreeA(HKEY_LOCAL_MACHINE, kDemoEntry.c_str()); }

  // One component whose files are the names given, each holding its name, and a folder entry.
  void packageOf(const std::vector<std::string>& names) {
    std::vector<std::string> entries = {"\"%componentdir%\\Output\", \"x\"=0001"};
    std::vector<std::pair<std::string, std::string>> data;
    for (const std::string& n : names) {
      entries.push_back("\"%componentdir%\\" + n + "\", \"%componentdir%\\" + n + "\"=1000");
      data.push_back({"%componentdir%\\" + n, n});
    }
    package(script(component("%appfolder%", entries)), data);
  }
  // A fresh setup start (its temporary folder, view and state) for the next run over the same
  // destination; the package follows.
  void again() {
    removeFolderTree(tmp);
    createFolder(tmp);
    view = RecordingView(state);
    state = ProgressState();
    registerFiles.clear();
  }
  bool hashMatches() { return demoEntryValue("UninstallLogHash") == sha256Hex(readFile(d("uninstall.uni"))); }
};

// The second run writes a.txt again and no longer ships b.txt: the log keeps the folder the first
// run made after this run's lines, once, and the entry's hash covers it.
TEST_F(OverInstallationTest, AReinstallCarriesTheEarlierLogOver) {
  packageOf({"a.txt", "b.txt"});
  ASSERT_EQ(run(), PhaseOutcome::Completed);
  ASSERT_TRUE(hashMatches());
  again();
  packageOf({"a.txt", "c.txt"});
  ASSERT_EQ(run(), PhaseOutcome::Completed);
  EXPECT_EQ(messageIds(), std::vector<RunMessageId>{});
  // b.txt, unchanged since the first run installed it, goes with the upgrade.
  EXPECT_FALSE(pathExists(d("b.txt")));
  EXPECT_EQ(logBody(), (std::vector<std::string>{d("a.txt"), d("c.txt"), formatFolderLine(d("Output"))}));
  EXPECT_TRUE(hashMatches());
  expectDeploymentFrom("uninstall", {"uninstall | create-log | " + d("uninstall.uni") + " | ok | ",
                                     "uninstall | merge-log | " + d("uninstall.uni") + " | ok | 3 lines"});
}

// A log changed after its run is not carried over: a warning, a line in the deployment log,
// and the run goes on with a log of its own lines only.
TEST_F(OverInstallationTest, AnEarlierLogThatNoLongerMatchesIsNotCarriedOver) {
  packageOf({"a.txt", "b.txt"});
  ASSERT_EQ(run(), PhaseOutcome::Completed);
  writeFile(d("uninstall.uni"), readFile(d("uninstall.uni")) + "C:\\Windows\\system32\\kernel32.dll\r\n");
  again();
  packageOf({"a.txt"});
  ASSERT_EQ(run(), PhaseOutcome::Completed);
  ASSERT_EQ(messageIds(), std::vector<RunMessageId>{RunMessageId::PreviousLogNotTrusted});
  EXPECT_EQ(view.messages[0].icon, MessageIcon::Warning);
  EXPECT_NE(view.messages[0].text.find(d("uninstall.uni")), std::string::npos) << view.messages[0].text;
  EXPECT_EQ(logBody(), std::vector<std::string>{d("a.txt")});
  EXPECT_TRUE(hashMatches());
  expectDeploymentFrom("uninstall", {"uninstall | create-log | " + d("uninstall.uni") + " | ok | ",
                                     "uninstall | merge-log | " + d("uninstall.uni") +
                                         " | failed | the log does not match the entry's UninstallLogHash; its lines "
                                         "are not carried over"});
  EXPECT_TRUE(view.completed);
}

// The entry is the last run's: its version, and no value of the earlier run left standing.
TEST_F(OverInstallationTest, TheEntryIsRewritten) {
  packageOf({"a.txt"});
  appVersion = "1.0";
  ASSERT_EQ(run(), PhaseOutcome::Completed);
  EXPECT_EQ(demoEntryValue("DisplayVersion"), "1.0");
  again();
  packageOf({"a.txt"});
  appVersion = "1.2";
  ASSERT_EQ(run(), PhaseOutcome::Completed);
  EXPECT_EQ(demoEntryValue("DisplayVersion"), "1.2");
  again();
  packageOf({"a.txt"});
  appVersion = "";
  ASSERT_EQ(run(), PhaseOutcome::Completed);
  EXPECT_EQ(demoEntryValue("DisplayVersion"), "<missing>");
  EXPECT_EQ(demoEntryValue("InstallDate").size(), 8u);
}

// An earlier version over a later one: asked, No by default; No changes nothing and ends as a
// fatal error, Yes and /ALLOWDOWNGRADE install it.
TEST_F(OverInstallationTest, ADowngradeIsAskedAndRefusedUnlessAllowed) {
  packageOf({"a.txt"});
  appVersion = "2.0.1";
  ASSERT_EQ(run(), PhaseOutcome::Completed);
  const std::string logBefore = readFile(d("uninstall.uni"));

  struct Case {
    const char* label;
    bool allow;
    std::vector<MessageAnswer> answers;
    PhaseOutcome outcome;
  } cases[] = {
      {"No", false, {MessageAnswer::No}, PhaseOutcome::Aborted},
      {"Yes", false, {MessageAnswer::Yes}, PhaseOutcome::Completed},
      {"/ALLOWDOWNGRADE", true, {}, PhaseOutcome::Completed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The installed version is always the later one.
    RegSetKeyValueA(HKEY_LOCAL_MACHINE, kDemoEntry.c_str(), "DisplayVersion", REG_SZ, "2.0.1", 6);
    again();
    packageOf({"a.txt", "b.txt"});
    appVersion = "2.0";
    allowDowngrade = c.allow;
    view.answers.assign(c.answers.begin(), c.answers.end());
    view.replies = {Skip};
    ASSERT_EQ(run(), c.outcome);
    if (c.allow) {
      EXPECT_EQ(messageIds(), std::vector<RunMessageId>{});
      expectDeploymentFrom("setup", {"setup | check-version | Demo | ok | installed 2.0.1, this package 2.0; /ALLOWDOWNGRADE"});
    } else {
      ASSERT_EQ(messageIds(), std::vector<RunMessageId>{RunMessageId::DowngradeQuestion});
      const RunMessage& m = view.messages[0];
      EXPECT_EQ(m.buttons, MessageButtons::YesNo);
      EXPECT_EQ(m.defaultAnswer, MessageAnswer::No);
      EXPECT_NE(m.text.find("installed 2.0.1, this package 2.0"), std::string::npos) << m.text;
    }
    if (c.outcome == PhaseOutcome::Aborted) {
      EXPECT_EQ(exitCode, ExitCode::FatalError);
      EXPECT_FALSE(pathExists(d("b.txt")));
      EXPECT_EQ(readFile(d("uninstall.uni")), logBefore) << "nothing changed";
      EXPECT_EQ(demoEntryValue("DisplayVersion"), "2.0.1");
      expectDeploymentEndsWith({asked("setup", 0, "No"),
                                "setup | check-version | Demo | refused | version 2.0.1 is installed, later than this "
                                "package's 2.0; nothing was changed (/ALLOWDOWNGRADE installs the earlier version)"});
    } else {
      EXPECT_EQ(readFile(d("b.txt")), "b.txt");
      EXPECT_EQ(demoEntryValue("DisplayVersion"), "2.0");
    }
  }
}

}  // namespace
}  // namespace tw

namespace tw {
namespace {

std::string hostPath(const char* unixPath) {
  std::string p = std::string("Z:") + unixPath;
  for (char& c : p) {
    if (c == '/') c = '\\';
  }
  return p;
}

// With no person to ask, an existing target is decided by the two files' versions, else by
// their times; each decision is logged with both sides, and nothing is asked.
TEST_F(InstallRunTest, WithoutAPersonExistingFilesAreDecidedByVersionThenTime) {
  const std::string v1 = readFile(hostPath(TW_VERSIONED_V1)), v2 = readFile(hostPath(TW_VERSIONED_V2));
  ASSERT_NE(v1, v2);
  constexpr uint32_t kYearBefore = kTime - (1u << 25);
  struct Case {
    const char* label;
    std::string installed;
    uint32_t installedTime;  // 0: the time it is written
    std::string package;
    bool replaced;
    std::string why;  // the start of the log line's detail
  } cases[] = {
      {"an earlier library is replaced, though written later", v1, 0, v2, true,
       "package version 2.0.0.0, installed version 1.0.0.0"},
      {"a later library is kept, though written earlier", v2, kYearBefore, v1, false,
       "package version 1.0.0.0, installed version 2.0.0.0: the installed file is later"},
      {"the same version is replaced", v2, 0, v2, true, "package version 2.0.0.0, installed version 2.0.0.0"},
      {"a file changed after it was installed is kept", "the user's", 0, "text", false,
       "package file of " + dosTimeText(kTime) + ", installed file of "},
      {"an older file is replaced", "old", kYearBefore, "text", true,
       "package file of " + dosTimeText(kTime) + ", installed file of " + dosTimeText(kYearBefore)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    reset();
    view.byRule = true;
    package(script(component("%appfolder%", {"\"%componentdir%\\lib.dll\", \"lib.dll\"=1000"})),
            {{"%componentdir%\\lib.dll", c.package}});
    const std::string target = d("lib.dll");
    createFolderChain(dest);
    writeFile(target, c.installed);
    if (c.installedTime) {
      ASSERT_TRUE(setLastWriteTimeFromDos(target, c.installedTime));
    }
    ASSERT_EQ(run(), PhaseOutcome::Completed);
    EXPECT_TRUE(view.asked.empty());
    EXPECT_EQ(readFile(target), c.replaced ? c.package : c.installed);
    EXPECT_EQ(tmpLeftovers(), std::vector<std::string>{});
    std::vector<std::string> lines = deployed();
    const std::string start = c.replaced ? "files | replace | " + target + " | ok | " + c.why
                                         : "files | skip | " + target + " | skipped | " + c.why;
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(start, 0) == 0; }))
        << start;
  }
}

}  // namespace
}  // namespace tw

namespace tw {
namespace {

// Version 1 then version 2 of one product, the second run unattended: a library of a lower
// version replaced, one of a higher version kept, a text the user edited kept, a file v2 no
// longer ships removed (one the user changed stays, and stays logged); the entry shows v2 and
// the log names every file either run left.
TEST_F(OverInstallationTest, AnUpgradeReplacesKeepsAndCleansUp) {
  const std::string v1 = readFile(hostPath(TW_VERSIONED_V1)), v2 = readFile(hostPath(TW_VERSIONED_V2));
  auto packageWith = [&](const std::vector<std::pair<std::string, std::string>>& files) {
    std::vector<std::string> entries;
    std::vector<std::pair<std::string, std::string>> data;
    for (const auto& [name, bytes] : files) {
      entries.push_back("\"%componentdir%\\" + name + "\", \"x\"=1000");
      data.push_back({"%componentdir%\\" + name, bytes});
    }
    package(script(component("%appfolder%", entries)), data);
  };
  appVersion = "1.0";
  packageWith({{"app.dll", v1}, {"later.dll", v1}, {"edited.txt", "v1 text"}, {"old.txt", "old"}, {"notes.txt", "v1 notes"}});
  ASSERT_EQ(run(), PhaseOutcome::Completed);
  ASSERT_TRUE(fileExists(d("uninstall.uni.rec")));
  // After the first install: a later library from elsewhere, the user's edits.
  writeFile(d("later.dll"), v2);
  writeFile(d("edited.txt"), "the user's text");
  writeFile(d("notes.txt"), "the user's notes");

  again();
  view.byRule = true;
  appVersion = "2.0";
  packageWith({{"app.dll", v2}, {"later.dll", v1}, {"edited.txt", "v2 text"}});
  ASSERT_EQ(run(), PhaseOutcome::Completed);
  EXPECT_EQ(readFile(d("app.dll")), v2);
  EXPECT_EQ(readFile(d("later.dll")), v2);
  EXPECT_EQ(readFile(d("edited.txt")), "the user's text");
  EXPECT_FALSE(pathExists(d("old.txt")));
  EXPECT_EQ(readFile(d("notes.txt")), "the user's notes");
  EXPECT_EQ(demoEntryValue("DisplayVersion"), "2.0");
  EXPECT_TRUE(hashMatches());
  std::vector<std::string> body = logBody();
  std::sort(body.begin(), body.end());
  EXPECT_EQ(body, (std::vector<std::string>{d("app.dll"), d("edited.txt"), d("later.dll"), d("notes.txt")}));
  std::vector<std::string> lines = deployed();
  for (const std::string& expected :
       {"uninstall | delete | " + d("old.txt") + " | ok | no longer in the package",
        "uninstall | delete | " + d("notes.txt") + " | skipped | no longer in the package, but changed since it was installed"}) {
    EXPECT_NE(std::find(lines.begin(), lines.end(), expected), lines.end()) << expected;
  }
}

}  // namespace
}  // namespace tw

namespace tw {
namespace {

// A component left out of the second run is still in the package: its files are not an
// upgrade's to remove, and stay logged.
TEST_F(OverInstallationTest, AComponentNotChosenThisTimeKeepsItsFiles) {
  std::vector<std::string> lines = component("%appfolder%", {"\"%componentdir%\\main.txt\", \"m\"=1000"});
  lines.insert(lines.end(), {"[Extra]", "Desc=More", "defaultdir=%appfolder%\\extra", "\"%componentdir%\\extra.txt\", \"e\"=1000"});
  package(script(lines), {{"%componentdir%\\main.txt", "main"}, {"%componentdir%\\extra.txt", "extra"}});
  ASSERT_EQ(run({"1", "2"}), PhaseOutcome::Completed);
  again();
  package(script(lines), {{"%componentdir%\\main.txt", "main"}, {"%componentdir%\\extra.txt", "extra"}});
  ASSERT_EQ(run({"1"}), PhaseOutcome::Completed);
  EXPECT_EQ(readFile(d("extra\\extra.txt")), "extra");
  EXPECT_EQ(logBody(), (std::vector<std::string>{d("main.txt"), d("extra\\extra.txt")}));
}

}  // namespace
}  // namespace tw

namespace tw {
namespace {

// An INI file the first run made and the second only writes to stays, logged by the first
// run's line; once the package no longer names it, it goes with the upgrade.
TEST_F(OverInstallationTest, AnIniFileTheFirstRunMadeStaysWhileThePackageWritesIt) {
  std::vector<std::string> lines = component("%appfolder%", {"\"%componentdir%\\a.txt\", \"a\"=1000"});
  const std::vector<std::string> ini = {"[ini]", "inis=1", "[ini1]", "file=%appfolder%\\app.ini", "section=S", "name=N",
                                        "value=1"};
  std::vector<std::string> withIni = lines;
  withIni.insert(withIni.end(), ini.begin(), ini.end());
  for (int pass = 0; pass < 2; ++pass) {
    if (pass) again();
    package(script(withIni), {{"%componentdir%\\a.txt", "A"}});
    ASSERT_EQ(run(), PhaseOutcome::Completed);
  }
  EXPECT_TRUE(fileExists(d("app.ini")));
  EXPECT_EQ(logBody(), (std::vector<std::string>{d("a.txt"), d("app.ini")}));
  again();
  package(script(lines), {{"%componentdir%\\a.txt", "A"}});
  ASSERT_EQ(run(), PhaseOutcome::Completed);
  EXPECT_FALSE(pathExists(d("app.ini")));
  EXPECT_EQ(logBody(), std::vector<std::string>{d("a.txt")});
}

}  // namespace
}  // namespace tw

namespace tw {
namespace {

constexpr char kUpgradeKey[] = "Software\\Tidewright\\UpgradeTest";
constexpr char kUpgradeVariable[] = "TW_UPGRADE_VARIABLE";

std::optional<std::string> upgradeValue(const std::string& key, const char* name) {
  return win32::readRegistryString(HKEY_CURRENT_USER, std::string(kUpgradeKey) + "\\" + key, name);
}

// The values and the variable v1 set and v2 no longer writes go, unless changed since; the key
// v1 made goes once empty, and stays while it holds a value the user changed.
TEST_F(OverInstallationTest, AnUpgradeRemovesTheValuesAndVariablesTheScriptNoLongerWrites) {
  RegDeleteTreeA(HKEY_CURRENT_USER, kUpgradeKey);
  const std::string k = kUpgradeKey;
  auto value = [](int n, const std::string& key, const char* name, const char* v) {
    return std::vector<std::string>{"[Reg" + std::to_string(n) + "]", "Root=HKEY_CURRENT_USER", "Method=ADDKEY",
                                    "PATH=" + key, std::string("NAME=") + name, std::string("VALUE=") + v};
  };
  std::vector<std::string> v1 = component("%appfolder%", {"\"%componentdir%\\a.txt\", \"a\"=1000"});
  v1.insert(v1.end(), {"[Registry]", "Regs=4"});
  for (const auto& part : {value(1, k + "\\Old", "Gone", "1"), value(2, k + "\\Old", "Changed", "a"),
                           value(3, k + "\\Kept", "V", "k"), value(4, k + "\\Empty", "E", "e")})
    v1.insert(v1.end(), part.begin(), part.end());
  v1.insert(v1.end(), {"[env]", "envs=1", "[env1]", "mode=1", std::string("name=") + kUpgradeVariable, "value=x"});
  package(script(v1), {{"%componentdir%\\a.txt", "A"}});
  ASSERT_EQ(run(), PhaseOutcome::Completed);
  ASSERT_EQ(upgradeValue("Old", "Gone"), "1");
  RegSetKeyValueA(HKEY_CURRENT_USER, (k + "\\Old").c_str(), "Changed", REG_SZ, "b", 2);

  again();
  std::vector<std::string> v2 = component("%appfolder%", {"\"%componentdir%\\a.txt\", \"a\"=1000"});
  v2.insert(v2.end(), {"[Registry]", "Regs=1"});
  const std::vector<std::string> kept = value(1, k + "\\Kept", "V", "k");
  v2.insert(v2.end(), kept.begin(), kept.end());
  package(script(v2), {{"%componentdir%\\a.txt", "A"}});
  ASSERT_EQ(run(), PhaseOutcome::Completed);
  EXPECT_EQ(upgradeValue("Old", "Gone"), std::nullopt);
  EXPECT_EQ(upgradeValue("Old", "Changed"), "b");
  EXPECT_EQ(upgradeValue("Kept", "V"), "k");
  HKEY probe = nullptr;
  EXPECT_NE(RegOpenKeyExA(HKEY_CURRENT_USER, (k + "\\Empty").c_str(), 0, KEY_READ, &probe), ERROR_SUCCESS);
  EXPECT_FALSE(win32::readRegistryString(HKEY_LOCAL_MACHINE, win32::kSystemEnvironmentKey, kUpgradeVariable));
  // What stays is still logged, for the removal.
  const std::vector<std::string> body = logBody();
  for (const std::string& line :
       {formatRegistryValueLine({"HKEY_CURRENT_USER", k + "\\Old", "Changed", "reg_sz", "a"}),
        formatRegistryKeyLine({"HKEY_CURRENT_USER", k + "\\Old"}), formatRegistryKeyLine({"HKEY_CURRENT_USER", k})})
    EXPECT_NE(std::find(body.begin(), body.end(), line), body.end()) << line;
  for (const std::string& line : {formatRegistryValueLine({"HKEY_CURRENT_USER", k + "\\Old", "Gone", "reg_sz", "1"}),
                                  formatRegistryKeyLine({"HKEY_CURRENT_USER", k + "\\Empty"})})
    EXPECT_EQ(std::find(body.begin(), body.end(), line), body.end()) << line;
  EXPECT_TRUE(hashMatches());
  RegDeleteTreeA(HKEY_CURRENT_USER, kUpgradeKey);
  HKEY env = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, win32::kSystemEnvironmentKey, 0, KEY_SET_VALUE, &env) == ERROR_SUCCESS) {
    RegDeleteValueA(env, kUpgradeVariable);
    RegCloseKey(env);
  }
}

}  // namespace
}  // namespace tw
