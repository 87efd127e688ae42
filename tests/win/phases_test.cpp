// The installation's system-changing phases driven through a recording view, on Wine's real
// registry, file system, shell link object and loader: what each leaves on the system and in
// the uninstall log, its questions and their answers, and cancels.
#include <windows.h>
#include <objbase.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "deployment_check.h"
#include "e2e/machine_snapshot.h"
#include "install/run_undo.h"
#include "install/deployment_log.h"
#include "install/install_phases.h"
#include "install/uninstall_registration.h"
#include "install/uninstall_log_lines.h"
#include "recording_view.h"
#include "script/ini_file.h"
#include "support/plant_link.h"
#include "support/temp_folder.h"
#include "util/environment_win32.h"
#include "util/file_io.h"
#include "util/registry_win32.h"
#include "util/shortcut_win32.h"
#include "util/text.h"

namespace tw {
namespace {

using test::RecordingView;

// The cases' keys lie below this one in both HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE. TearDown
// deletes it with everything below it, so nothing a case needs later may be put there.
constexpr char kKey[] = "Software\\Tidewright\\PhaseTests";

// Wine shows the host's root folder as drive Z:, so "/a/b" becomes "Z:\a\b".
std::string hostPath(const char* unixPath) {
  std::string p = std::string("Z:") + unixPath;
  for (char& c : p)
    if (c == '\\' || c == '/') c = '\\';
  return p;
}

std::string lines(const std::vector<std::string>& l) {
  std::string out;
  for (const std::string& s : l) out += s + "\r\n";
  return out;
}

// A case gives a script to useScript, which opens both logs, runs a phase on ctx, and then reads
// the results: the view for questions and messages, body() for the uninstall log, deployed() for
// the deployment log, and the registry or files for what was stored. Both readers close their log,
// so they come after the phase.
class PhaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The phases take their message texts from this table, and several cases compare those texts
    // word for word.
    ASSERT_EQ(LoadLanguageTable(hostPath(TW_SOURCE_DIR "/data/languages/English.lng"), language), kLanguageLoaded);
    setup.destinationFolder = folder / "app";
    // The cases' keys go below one that is there before, as a product's own key below Software.
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
      HKEY base = nullptr;
      ASSERT_EQ(RegCreateKeyExA(root, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &base, nullptr), ERROR_SUCCESS);
      RegCloseKey(base);
    }
    setup.windowsFolder = "C:\\windows\\";
    setup.appname = "Phase Test";
    createFolderChain(setup.destinationFolder);
    ctx.pathValues[PathVariable::AppFolder] = setup.destinationFolder;
  }
  void TearDown() override {
    RegDeleteTreeA(HKEY_CURRENT_USER, kKey);
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, kKey);
  }
  void useScript(const std::vector<std::string>& script) {
    // Parsed from text rather than built up, so the cases go through the same script reading as a
    // setup does.
    ctx.script = SetupScript::parse(lines(script));
    ASSERT_TRUE(ctx.log.open(folder / "uninstall.uni", {setup.appname, ""}));
    deployment.close();  // a case's earlier run
    deployment.open(folder / "deployment.log");
    ctx.deployment = &deployment;
  }
  // The deployment log's lines, each held against the system first.
  std::vector<std::string> deployed() {
    // Closed first, so that the file holds every line before it is read back.
    deployment.close();
    std::vector<DeploymentLogEntry> entries = test::readDeploymentLog(folder / "deployment.log");
    // Compares the lines with the registry and files as they are now, so deployed() has to be
    // called before a case changes or removes what the phase made.
    test::expectLinesMatchTheSystem(entries);
    return test::briefs(entries);
  }
  // The log's lines after its three header lines.
  std::vector<std::string> body() {
    // The log must be closed before it is read, and a phase run after this needs a new useScript
    // to log again.
    ctx.log.close();
    std::string text = readWholeFile(folder / "uninstall.uni");
    std::vector<std::string> out;
    size_t start = 0;
    // Text after the last CR LF is not added to out; it leaves start short of the text's end,
    // which the check below the loop reports.
    for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
      out.push_back(text.substr(start, end - start));
    EXPECT_EQ(start, text.size()) << "every line ends in CR LF";
    EXPECT_GE(out.size(), 3u);
    // Guards the erase: a log cut short is reported by the check above and must not run past the
    // vector's end here.
    if (out.size() >= 3) {
      EXPECT_EQ(out[0], "501");
      out.erase(out.begin(), out.begin() + 3);
    }
    return out;
  }
  static std::optional<win32::RegistryValue> value(HKEY root, const std::string& sub, const std::string& name) {
    return win32::readRegistryValue(root, std::string(kKey) + "\\" + sub, name);
  }
  // A failure to open for whatever reason counts as a key that is not there.
  static bool keyExists(HKEY root, const std::string& sub) {
    HKEY k = nullptr;
    if (RegOpenKeyExA(root, (std::string(kKey) + "\\" + sub).c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return false;
    RegCloseKey(k);
    return true;
  }

  test::TempFolder folder;
  LanguageTable language;
  ProgressState state;
  RecordingView view{state};
  ArchiveExtractor extractor;
  InstallSetup setup;
  std::vector<std::string> registerFiles;
  // Declared after the objects it is built from, as members are initialised in the order of their
  // declaration. Cases go on changing setup, state and registerFiles after this, and the phases
  // see those changes.
  InstallContext ctx{view, state, language, extractor, setup, registerFiles};
  DeploymentLog deployment;
};

// String data is stored with its closing zero, so sz("1") is two bytes.
std::string sz(const std::string& text) { return text + std::string(1, '\0'); }
// The four bytes as the machine holds them, low byte first: 16 becomes 10 00 00 00.
std::string dword(uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }

// ---------------------------------------------------------------------------------------
// Registry

TEST_F(PhaseTest, RegistryWithoutEntriesChangesNothing) {
  // A missing, zero, negative or non-numeric count all mean no entries, even though a valid [Reg1]
  // follows. No log is opened for these runs, and none is needed as nothing is changed.
  for (const char* regs : {"", "Regs=0", "Regs=-3", "Regs=x"}) {
    ctx.script = SetupScript::parse(lines({"[Registry]", regs, "[Reg1]", "Root=HKEY_CURRENT_USER", "Method=ADDPATH",
                                          std::string("path=") + kKey + "\\None"}));
    EXPECT_EQ(runRegistryPhase(ctx), PhaseOutcome::Completed) << regs;
  }
  EXPECT_FALSE(keyExists(HKEY_CURRENT_USER, "None"));
  EXPECT_TRUE(view.messages.empty());
}

TEST_F(PhaseTest, RegistryEntriesOfEveryKind) {
  const std::string v = std::string(kKey) + "\\Values";
  // One row is a script entry together with what it must leave in three places: the registry, the
  // uninstall log and the deployment log.
  struct Row {
    const char* name;
    const char* type;  // nullptr: no TYPE key
    const char* text;
    DWORD storedType;  // REG_NONE: nothing stored
    std::string stored;
    const char* loggedType;
    const char* deployed;  // the deployment log's result and detail
  };
  // "$10" is hexadecimal and gives 16, while "0x10" and "12ab" are no numbers here and give 0.
  // Binary pairs are expected three characters apart, whatever the separator: "0102" gives 01 and
  // then a lone digit, which is dropped, just as "1" alone stores an empty value.
  const Row rows[] = {
      {"(Default)", nullptr, "1", REG_SZ, sz("1"), "reg_sz", "ok | REG_SZ 1"},
      {"Dword", "REG_DWORD", "$10", REG_DWORD, dword(16), "reg_dword", "ok | REG_DWORD 0x10"},
      {"D1234", "reg_dword", "1234", REG_DWORD, dword(1234), "reg_dword", "ok | REG_DWORD 0x4D2"},
      {"DMinus", "reg_dword", "-1", REG_DWORD, dword(0xFFFFFFFFu), "reg_dword", "ok | REG_DWORD 0xFFFFFFFF"},
      {"D0x", "reg_dword", "0x10", REG_DWORD, dword(0), "reg_dword", "ok | REG_DWORD 0x0"},
      {"DTrail", "reg_dword", "12ab", REG_DWORD, dword(0), "reg_dword", "ok | REG_DWORD 0x0"},
      {"DEmpty", "reg_dword", "", REG_DWORD, dword(0), "reg_dword", "ok | REG_DWORD 0x0"},
      {"B3", "reg_binary", "01 02 03", REG_BINARY, std::string("\x01\x02\x03", 3), "reg_binary", "ok | REG_BINARY 010203"},
      {"B1", "reg_binary", "0102", REG_BINARY, std::string("\x01", 1), "reg_binary", "ok | REG_BINARY 01"},
      {"BComma", "Reg_Binary", "0A,0b", REG_BINARY, std::string("\x0A\x0B", 2), "reg_binary", "ok | REG_BINARY 0A0B"},
      {"BEmpty", "reg_binary", "", REG_BINARY, "", "reg_binary", "ok | REG_BINARY "},
      {"BOne", "reg_binary", "1", REG_BINARY, "", "reg_binary", "ok | REG_BINARY "},
      {"Multi", "reg_multi_sz", "a|b c;d\\0e", REG_SZ, sz("a|b c;d\\0e"), "reg_multi_sz", "ok | REG_SZ a|b c;d\\0e"},
      {"Expand", "reg_expand_sz", "%SystemRoot%\\x", REG_SZ, sz("%SystemRoot%\\x"), "reg_expand_sz",
       "ok | REG_SZ %SystemRoot%\\x"},
      {"EmptyType", "", "t", REG_NONE, "", "", "skipped | type \"\" is not stored"},
      {"Qword", "reg_qword", "5", REG_NONE, "", "reg_qword", "skipped | type \"reg_qword\" is not stored"},
  };
  // The five fixed entries come first and the rows follow from Reg6, so the count is the table's
  // size plus 5 and grows with it.
  std::vector<std::string> script = {"[Registry]", "Regs=" + std::to_string(std::size(rows) + 5),
                                     // Skipped: Do=0 even without a root.
                                     "[Reg1]", "Do=0", "Method=ADDPATH", "path=" + std::string(kKey) + "\\Skipped",
                                     "[Reg2]", "Root=hkey_local_machine", "Method=ADDPATH",
                                     "path=" + std::string(kKey) + "\\Machine",
                                     // Any other root name: below HKEY_CURRENT_USER, logged as written.
                                     "[Reg3]", "Root=HKEY_Users", "Method=addpath", "path=" + std::string(kKey) + "\\Users",
                                     "[Reg4]", "Root=HKEY_CURRENT_USER", "Method=DELETE", "path=" + std::string(kKey) + "\\Other",
                                     "[Reg5]", "Do=x", "Root=HKEY_CURRENT_USER", "Method=", "PATH=" + std::string(kKey) + "\\Other"};
  // The key the first value's entry makes is logged before that value, so it goes at the removal.
  std::vector<std::string> expectedLog = {
      formatRegistryKeyLine({"HKEY_LOCAL_MACHINE", std::string(kKey) + "\\Machine"}),
      formatRegistryKeyLine({"HKEY_USERS", std::string(kKey) + "\\Users"}), formatRegistryKeyLine({"HKEY_CURRENT_USER", v})};
  // The keys where the registry holds them: an unknown root's key is below HKEY_CURRENT_USER.
  std::vector<std::string> expectedDeployment = {
      "create-key | HKEY_LOCAL_MACHINE\\" + std::string(kKey) + "\\Machine | ok | ",
      "create-key | HKEY_CURRENT_USER\\" + std::string(kKey) + "\\Users | ok | "};
  // The number of the first section made from a row; it has to follow the last of the fixed
  // entries above.
  int k = 6;
  for (const Row& r : rows) {
    script.push_back("[Reg" + std::to_string(k++) + "]");
    script.push_back("Root=HKEY_CURRENT_USER");
    script.push_back("Method=addkey");
    script.push_back("PATH=" + v);
    script.push_back(std::string("NAME=") + r.name);
    // No TYPE key at all means a string value, while an empty TYPE is a type of its own that is
    // not stored; the null pointer keeps the two apart.
    if (r.type) script.push_back(std::string("TYPE=") + r.type);
    script.push_back(std::string("VALUE=") + r.text);
    // "(Default)" stands for the key's unnamed value: the uninstall log and the registry have an
    // empty name for it, the deployment log keeps the name as written.
    const std::string loggedName = std::string(r.name) == "(Default)" ? "" : r.name;
    // The uninstall log gets a line for the types that are not stored too; the deployment log is
    // where such an entry is called skipped.
    expectedLog.push_back(formatRegistryValueLine({"HKEY_CURRENT_USER", v, loggedName, r.loggedType, r.text}));
    expectedDeployment.push_back("set-value | HKEY_CURRENT_USER\\" + v + "\\" + r.name + " | " + r.deployed);
  }
  useScript(script);
  EXPECT_EQ(runRegistryPhase(ctx), PhaseOutcome::Completed);
  EXPECT_TRUE(view.messages.empty());
  EXPECT_EQ(body(), expectedLog);
  EXPECT_EQ(deployed(), expectedDeployment);
  // Index 3 is the first row's line, after the three key lines. It is spelled out because the
  // other expected lines come from the formatter and would change along with it.
  EXPECT_EQ(expectedLog[3], "*reg: \", \"HKEY_CURRENT_USER\", \"K\", \"" + v + "\", \"\", \"reg_sz\", \"1\"");

  EXPECT_FALSE(keyExists(HKEY_CURRENT_USER, "Skipped"));
  EXPECT_TRUE(keyExists(HKEY_LOCAL_MACHINE, "Machine"));
  EXPECT_FALSE(keyExists(HKEY_CURRENT_USER, "Machine"));
  EXPECT_TRUE(keyExists(HKEY_CURRENT_USER, "Users"));
  EXPECT_FALSE(keyExists(HKEY_CURRENT_USER, "Other"));
  for (const Row& r : rows) {
    const std::string name = std::string(r.name) == "(Default)" ? "" : r.name;
    auto got = value(HKEY_CURRENT_USER, "Values", name);
    if (r.storedType == REG_NONE) {
      // For these types even an empty value under the name would be wrong.
      EXPECT_FALSE(got) << r.name;
      continue;
    }
    ASSERT_TRUE(got) << r.name;
    EXPECT_EQ(got->type, r.storedType) << r.name;
    EXPECT_EQ(got->data, r.stored) << r.name;
  }
}

TEST_F(PhaseTest, AnEmptyRootAsksAndYesSkipsTheRestOfThePhase) {
  const std::vector<std::string> script = {
      "[Registry]", "Regs=3",
      "[Reg1]", "Root=HKEY_CURRENT_USER", "Method=ADDPATH", "path=" + std::string(kKey) + "\\First",
      "[Reg2]", "Method=ADDPATH", "path=" + std::string(kKey) + "\\NoRoot",
      "[Reg3]", "Root=HKEY_CURRENT_USER", "Method=ADDPATH", "path=" + std::string(kKey) + "\\Third"};
  // The first entry is sound and the second has no Root line, so the question comes after some of
  // the work is done.
  useScript(script);
  view.answers[RunMessageId::RegistryRootUnknown] = {MessageAnswer::Yes};
  // Yes gives up the rest of the entries, the valid third one included, but the phase still counts
  // as completed and the run may go on.
  EXPECT_EQ(runRegistryPhase(ctx), PhaseOutcome::Completed);
  ASSERT_EQ(view.messageIds(), std::vector<RunMessageId>{RunMessageId::RegistryRootUnknown});
  const RunMessage& m = view.messages[0];
  EXPECT_EQ(m.textLine, 32);
  EXPECT_EQ(m.captionLine, 33);
  EXPECT_NE(m.text.find("SETUP.MTW ERROR 109 [Script Error: Unknown Rootkey]"), std::string::npos) << m.text;
  EXPECT_EQ(m.buttons, MessageButtons::YesNo);
  EXPECT_EQ(m.icon, MessageIcon::Error);
  EXPECT_EQ(m.defaultAnswer, MessageAnswer::No);
  EXPECT_FALSE(view.closedDown);
  // The key made before the question stays in the log, so a removal takes it away.
  EXPECT_EQ(body(), std::vector<std::string>{formatRegistryKeyLine({"HKEY_CURRENT_USER", std::string(kKey) + "\\First"})});
  EXPECT_FALSE(keyExists(HKEY_CURRENT_USER, "NoRoot"));
  EXPECT_FALSE(keyExists(HKEY_CURRENT_USER, "Third"));
}

TEST_F(PhaseTest, AnEmptyRootAnsweredNoClosesTheSetupDown) {
  // A Root line with nothing after it is treated like one that is missing.
  useScript({"[Registry]", "Regs=2", "[Reg1]", "Root=", "Method=ADDPATH", "path=" + std::string(kKey) + "\\NoRoot",
             "[Reg2]", "Root=HKEY_CURRENT_USER", "Method=ADDPATH", "path=" + std::string(kKey) + "\\Second"});
  view.answers[RunMessageId::RegistryRootUnknown] = {MessageAnswer::No};
  // No is the question's default answer and ends the whole run, not just this entry.
  EXPECT_EQ(runRegistryPhase(ctx), PhaseOutcome::Aborted);
  EXPECT_TRUE(view.closedDown);
  EXPECT_TRUE(body().empty());
  EXPECT_FALSE(keyExists(HKEY_CURRENT_USER, "Second"));
}

// Every key an entry makes on its way is logged, shallowest first, each once; a key that was
// there is not.
TEST_F(PhaseTest, TheKeysAnEntryMakesAreLogged) {
  const std::string a = std::string(kKey) + "\\A", b = a + "\\B", c = b + "\\C";
  // The first entry makes A, B and C on its way to its value. The second finds them all there and
  // logs just its value. The third adds D, and its path is logged with the leading backslash it
  // was written with.
  useScript({"[Registry]", "Regs=3",
             "[Reg1]", "Root=HKEY_CURRENT_USER", "Method=ADDKEY", "PATH=" + c, "NAME=N", "VALUE=1",
             "[Reg2]", "Root=HKEY_CURRENT_USER", "Method=ADDKEY", "PATH=" + c, "NAME=M", "VALUE=2",
             "[Reg3]", "Root=HKEY_CURRENT_USER", "Method=ADDPATH", "path=\\" + b + "\\D"});
  EXPECT_EQ(runRegistryPhase(ctx), PhaseOutcome::Completed);
  EXPECT_EQ(body(), (std::vector<std::string>{
                        formatRegistryKeyLine({"HKEY_CURRENT_USER", a}), formatRegistryKeyLine({"HKEY_CURRENT_USER", b}),
                        formatRegistryKeyLine({"HKEY_CURRENT_USER", c}),
                        formatRegistryValueLine({"HKEY_CURRENT_USER", c, "N", "reg_sz", "1"}),
                        formatRegistryValueLine({"HKEY_CURRENT_USER", c, "M", "reg_sz", "2"}),
                        formatRegistryKeyLine({"HKEY_CURRENT_USER", "\\" + b + "\\D"})}));
}

TEST_F(PhaseTest, ACreationErrorAsksNoGoesOnYesEndsThePhase) {
  const std::string v = std::string(kKey) + "\\Errors";
  // The parent first: keys made on the way to a volatile key are volatile too.
  win32::RegistryKey parent;
  ASSERT_EQ(parent.openKey(kKey), ERROR_SUCCESS);
  HKEY vol = nullptr;
  // A lasting key cannot be made below a volatile one, which gives a failure to open a key that
  // does not depend on access rights.
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, (std::string(kKey) + "\\Volatile").c_str(), 0, nullptr,
                            REG_OPTION_VOLATILE, KEY_ALL_ACCESS, nullptr, &vol, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(vol);
  // Builds one complete section of seven lines, so the list below shows just what differs between
  // the entries.
  auto entry = [&](int k, const std::string& path, const std::string& name, const std::string& type,
                   const std::string& text) {
    return std::vector<std::string>{"[Reg" + std::to_string(k) + "]", "Root=HKEY_CURRENT_USER", "Method=ADDKEY",
                                    "PATH=" + path, "NAME=" + name, "TYPE=" + type, "VALUE=" + text};
  };
  std::vector<std::string> script = {"[Registry]", "Regs=6"};
  for (auto part : {entry(1, v, "Bad", "reg_binary", "01 zz 03"),             // a bad pair: No
                    entry(2, v, "Good", "reg_sz", "kept"),
                    entry(3, std::string(kKey) + "\\Volatile\\Below", "X", "reg_sz", "x"),  // the key: No
                    entry(4, v, "Untyped", "reg_unknown", "still logged"),  // no store, no error
                    entry(5, v, std::string(16384, 'n'), "reg_sz", "refused"),  // the value: Yes
                    entry(6, v, "Late", "reg_sz", "never")})
    script.insert(script.end(), part.begin(), part.end());
  useScript(script);
  // One answer for each of the three failures, in the order of the entries 1, 3 and 5. The Yes
  // comes last, so entry 6 must not run.
  view.answers[RunMessageId::RegistryWriteError] = {MessageAnswer::No, MessageAnswer::No, MessageAnswer::Yes};
  EXPECT_EQ(runRegistryPhase(ctx), PhaseOutcome::Completed);
  ASSERT_EQ(view.messages.size(), 3u);
  for (const RunMessage& m : view.messages) {
    EXPECT_EQ(m.id, RunMessageId::RegistryWriteError);
    EXPECT_NE(m.text.find("SETUP.MTW ERROR 110 [Script Error: Registry creation error]"), std::string::npos);
    EXPECT_EQ(m.caption, "Registry Error");
    EXPECT_EQ(m.defaultAnswer, MessageAnswer::No);
  }
  // The key stays logged though its first value failed, since it was made. The failed values have
  // no line, while the value of an unknown type has one although nothing was stored.
  EXPECT_EQ(body(), (std::vector<std::string>{formatRegistryKeyLine({"HKEY_CURRENT_USER", v}),
                                              formatRegistryValueLine({"HKEY_CURRENT_USER", v, "Good", "reg_sz", "kept"}),
                                              formatRegistryValueLine({"HKEY_CURRENT_USER", v, "Untyped", "reg_unknown",
                                                                       "still logged"})}));
  // Each failure is logged with the system's reason before its question; the answer follows.
  const std::string hkcu = "HKEY_CURRENT_USER\\";
  // The question's text names no entry, so the first message stands for all three.
  const std::string asked = "message | " + view.messages[0].text + " | ";
  // In entry 1 the bad pair starts at offset 3, after "01 ". Nothing of that value is stored,
  // although its first byte was readable.
  EXPECT_EQ(deployed(),
            (std::vector<std::string>{
                "set-value | " + hkcu + v + "\\Bad | failed | not hex bytes at offset 3; reg_binary 01 zz 03",
                asked + "No | Registry Error",
                "set-value | " + hkcu + v + "\\Good | ok | REG_SZ kept",
                "set-value | " + hkcu + kKey + "\\Volatile\\Below\\X | failed | the key cannot be opened: " +
                    win32::systemErrorText(ERROR_CHILD_MUST_BE_VOLATILE) + "; reg_sz x",
                asked + "No | Registry Error",
                "set-value | " + hkcu + v + "\\Untyped | skipped | type \"reg_unknown\" is not stored",
                "set-value | " + hkcu + v + "\\" + std::string(16384, 'n') + " | failed | " +
                    win32::systemErrorText(ERROR_INVALID_PARAMETER) + "; reg_sz refused",
                asked + "Yes | Registry Error"}));
  EXPECT_FALSE(value(HKEY_CURRENT_USER, "Errors", "Bad"));
  EXPECT_TRUE(value(HKEY_CURRENT_USER, "Errors", "Good"));
  EXPECT_FALSE(value(HKEY_CURRENT_USER, "Errors", "Late"));
}

TEST_F(PhaseTest, RegistryCancelChecks) {
  const std::string v = std::string(kKey) + "\\Cancel";
  const std::vector<std::string> script = {
      "[Registry]", "Regs=2",
      "[Reg1]", "Root=HKEY_CURRENT_USER", "Method=ADDKEY", "PATH=" + v, "NAME=Bin", "TYPE=reg_binary", "VALUE=01 02 03",
      "[Reg2]", "Root=HKEY_CURRENT_USER", "Method=ADDKEY", "PATH=" + v, "NAME=Text", "VALUE=t"};
  // Pumps: 1 before the entry, 2 after its root, 3 to 5 before each byte, 6 and 7 for entry 2.
  struct Case {
    int cancelAt;
    MessageAnswer answer;
    PhaseOutcome outcome;
    bool binStored, textStored;
  };
  for (const Case& c : {Case{1, MessageAnswer::Yes, PhaseOutcome::Aborted, false, false},
                        Case{2, MessageAnswer::Yes, PhaseOutcome::Aborted, false, false},
                        Case{4, MessageAnswer::Yes, PhaseOutcome::Aborted, false, false},
                        Case{6, MessageAnswer::Yes, PhaseOutcome::Aborted, true, false},
                        Case{4, MessageAnswer::No, PhaseOutcome::Completed, true, true}}) {
    // The rows share one registry, view and state, so the results of the row before have to go
    // first; otherwise a value it stored or a cancel it left set would decide this one.
    RegDeleteTreeA(HKEY_CURRENT_USER, v.c_str());
    state.CancelRequested = false;
    view.pumps = 0;
    view.messages.clear();
    view.cancelAtPump = c.cancelAt;
    view.answers[RunMessageId::AbortQuestion] = {c.answer};
    // Called for every row, because body() closed the uninstall log at the end of the row before.
    useScript(script);
    EXPECT_EQ(runRegistryPhase(ctx), c.outcome) << c.cancelAt;
    // The question comes once even in the row answered No, where five more pumps or fewer follow:
    // the answer clears the request.
    EXPECT_EQ(view.messageIds(), std::vector<RunMessageId>{RunMessageId::AbortQuestion}) << c.cancelAt;
    EXPECT_EQ(state.CancelRequested, c.answer == MessageAnswer::Yes) << c.cancelAt;
    // A cancel at pump 4 falls between the bytes of the value, and then no part of it is stored.
    EXPECT_EQ(value(HKEY_CURRENT_USER, "Cancel", "Bin").has_value(), c.binStored) << c.cancelAt;
    EXPECT_EQ(value(HKEY_CURRENT_USER, "Cancel", "Text").has_value(), c.textStored) << c.cancelAt;
    // The key is made (and logged) once the first entry gets past its root.
    EXPECT_EQ(body().size(), size_t{c.cancelAt > 2} + size_t{c.binStored} + size_t{c.textStored}) << c.cancelAt;
  }
  // The last row runs to the end because of its No: five pumps for the entry with three bytes and
  // two for the one with none.
  EXPECT_EQ(view.pumps, 7);
}

// ---------------------------------------------------------------------------------------
// INI files

TEST_F(PhaseTest, IniEntries) {
  const std::string created = folder / "new.ini";
  const std::string existing = folder / "old.ini";
  // Holds a comment, a key to change, a key to keep, a section to delete and one to leave alone,
  // so the check of the whole file shows what an entry must not touch.
  test::writeFile(existing, "; kept\r\n[Window]\r\nTitle=Old\r\nWidth=10\r\n[Drop]\r\nA=1\r\n[Other]\r\nB=2\r\n");
  // The first two entries share a file that is not there yet, the third and fourth one that is.
  // The fourth has an empty name, which deletes its section and ignores the value. The fifth names
  // no file.
  useScript({"[ini]", "inis=5",
             "[ini1]", "file=" + created, "section=Window", "name=Title", "value=Hello 1.0",
             "[ini2]", "file=" + created, "section=User", "name=Name", "value=Ann",
             "[ini3]", "file=" + existing, "section=Window", "name=Title", "value=New",
             "[ini4]", "file=" + existing, "section=Drop", "name=", "value=ignored",
             "[ini5]", "section=S", "name=N", "value=V"});
  EXPECT_EQ(runIniPhase(ctx), PhaseOutcome::Completed);
  EXPECT_TRUE(view.messages.empty());
  // The new file once, the existing one never, an entry without a file as an empty line.
  EXPECT_EQ(body(), (std::vector<std::string>{created, ""}));
  EXPECT_EQ(readWholeFile(created), "[Window]\r\nTitle=Hello 1.0\r\n[User]\r\nName=Ann\r\n");
  // The title is changed in its place and the section [Drop] is gone; the comment, the other key
  // and [Other] are as they were.
  EXPECT_EQ(readWholeFile(existing), "; kept\r\n[Window]\r\nTitle=New\r\nWidth=10\r\n[Other]\r\nB=2\r\n");
  EXPECT_EQ(view.pumps, 5);
  EXPECT_EQ(deployed(), (std::vector<std::string>{"set-entry | " + created + " | ok | [Window] Title=Hello 1.0 (new file)",
                                                  "set-entry | " + created + " | ok | [User] Name=Ann",
                                                  "set-entry | " + existing + " | ok | [Window] Title=New",
                                                  "delete-section | " + existing + " | ok | [Drop]",
                                                  "set-entry |  | skipped | [S] N=V: no file named"}));
}

TEST_F(PhaseTest, AnIniFileThatCannotBeWrittenIsNamedAndTheRunGoesOn) {
  // The folder of this file does not exist, and the phase does not make it, so the write has to
  // fail.
  const std::string unwritable = folder / "missing\\folder\\app.ini";
  const std::string next = folder / "next.ini";
  useScript({"[ini]", "inis=2", "[ini1]", "file=" + unwritable, "section=S", "name=N", "value=V",
             "[ini2]", "file=" + next, "section=S", "name=N", "value=V"});
  EXPECT_EQ(runIniPhase(ctx), PhaseOutcome::Completed);
  ASSERT_EQ(view.messageIds(), std::vector<RunMessageId>{RunMessageId::IniFileNotWritten});
  EXPECT_NE(view.messages[0].text.find(unwritable), std::string::npos) << view.messages[0].text;
  EXPECT_EQ(view.messages[0].icon, MessageIcon::Warning);
  EXPECT_TRUE(fileExists(next));
  EXPECT_FALSE(pathExists(folder / "missing"));
  // The system's error is about a sibling of the INI file, not the file itself, because that is
  // the path the write tries to open first.
  EXPECT_EQ(deployed(), (std::vector<std::string>{
                            "set-entry | " + unwritable + " | failed | [S] N=V: cannot write " + unwritable + ": cannot open " +
                                IniFile::siblingPathOf(unwritable),
                            "message | " + view.messages[0].text + " | OK | " + view.messages[0].caption,
                            "set-entry | " + next + " | ok | [S] N=V (new file)"}));
}

// Another user's link at the name of an INI file in a folder they can write to, to a file only
// the setup could read: its content never lands in a file at that name, nor is it changed.
TEST_F(PhaseTest, AnIniFileNameThatIsALinkIsNotReadThrough) {
  const std::string theirs = folder / "secret.txt";
  const std::string ini = folder / "app.ini";
  test::writeFile(theirs, "[Secret]\r\nKey=only for administrators\r\n");
  test::PlantedLink link(theirs, ini);
  ASSERT_TRUE(link.ok());
  useScript({"[ini]", "inis=1", "[ini1]", "file=" + ini, "section=S", "name=N", "value=V"});
  EXPECT_EQ(runIniPhase(ctx), PhaseOutcome::Completed);
  // Checked before the two outcomes are told apart, as the linked file must be unchanged in both.
  EXPECT_EQ(readWholeFile(theirs), "[Secret]\r\nKey=only for administrators\r\n");
  // Where the link can go as a link the file is new; Wine cannot, and the file is named.
  if (view.messages.empty()) {
    EXPECT_EQ(readWholeFile(ini), "[S]\r\nN=V\r\n");
  } else {
    EXPECT_EQ(view.messageIds(), std::vector<RunMessageId>{RunMessageId::IniFileNotWritten});
    EXPECT_NE(view.messages[0].text.find(ini), std::string::npos) << view.messages[0].text;
  }
}

TEST_F(PhaseTest, IniCancelCheckBeforeEveryEntry) {
  useScript({"[ini]", "inis=2", "[ini1]", "file=" + folder / "a.ini", "section=S", "name=N", "value=V",
             "[ini2]", "file=" + folder / "b.ini", "section=S", "name=N", "value=V"});
  // Pump 2 comes before the second entry, so the first file is written and stays while the second
  // is never made.
  view.cancelAtPump = 2;
  view.answers[RunMessageId::AbortQuestion] = {MessageAnswer::Yes};
  EXPECT_EQ(runIniPhase(ctx), PhaseOutcome::Aborted);
  EXPECT_TRUE(fileExists(folder / "a.ini"));
  EXPECT_FALSE(fileExists(folder / "b.ini"));
}

// ---------------------------------------------------------------------------------------
// Environment

int settingChanges = 0;
// Broadcasts of a changed environment carry the text "Environment" in lParam, which tells them
// from other setting changes. The count is a global because a window procedure has no other link
// to the fixture.
LRESULT CALLBACK countSettingChanges(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  // Only this thread's own broadcast counts: other programs on the desktop announce changes too.
  if (m == WM_SETTINGCHANGE && lp && !InSendMessage() && lstrcmpA(reinterpret_cast<const char*>(lp), "Environment") == 0)
    ++settingChanges;
  return DefWindowProcA(w, m, wp, lp);
}

class EnvironmentPhaseTest : public PhaseTest {
 protected:
  void SetUp() override {
    PhaseTest::SetUp();
    WNDCLASSA wc = {};
    wc.lpfnWndProc = countSettingChanges;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "TwPhaseTestListener";
    RegisterClassA(&wc);
    // A real top-level window, though never shown: broadcasts do not reach child or message-only
    // windows.
    listener_ = CreateWindowA(wc.lpszClassName, "", WS_OVERLAPPED, 0, 0, 1, 1, nullptr, nullptr, wc.hInstance, nullptr);
    settingChanges = 0;
  }
  void TearDown() override {
    DestroyWindow(listener_);
    HKEY env = nullptr;
    // These variables go into the machine's real environment key, outside the tree PhaseTest
    // deletes, so they have to be removed by name here. A new variable used by a case must be
    // added to this list.
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, win32::kSystemEnvironmentKey, 0, KEY_ALL_ACCESS, &env) == ERROR_SUCCESS) {
      for (const char* n : {"TW_PHASE_SET", "TW_PHASE_APPEND", "TW_PHASE_UNSET", "TW_PHASE_TWICE", "TW_PHASE_ODD"})
        RegDeleteValueA(env, n);
      RegCloseKey(env);
    }
    // The process's own copies would otherwise be the starting value of an append in a later case.
    for (const char* n : {"TW_PHASE_APPEND", "TW_PHASE_TWICE"}) SetEnvironmentVariableA(n, nullptr);
    PhaseTest::TearDown();
  }
  // Reads what is stored in the system's key, as opposed to the copy this process started with.
  static std::optional<win32::RegistryValue> variable(const char* name) {
    return win32::readRegistryValue(HKEY_LOCAL_MACHINE, win32::kSystemEnvironmentKey, name);
  }
  HWND listener_ = nullptr;
};

TEST_F(EnvironmentPhaseTest, SetAndAppendFromTheProgramsOwnEnvironment) {
  // An append starts from the process's variable and not from the registry. The registry gets
  // "old" under the same name just below, and the result must be built on "A;B" with no trace of
  // "old".
  SetEnvironmentVariableA("TW_PHASE_APPEND", "A;B");
  SetEnvironmentVariableA("TW_PHASE_TWICE", "start");
  // One the system has already: changed, never logged, so the removal leaves it.
  ASSERT_EQ(RegSetKeyValueA(HKEY_LOCAL_MACHINE, win32::kSystemEnvironmentKey, "TW_PHASE_APPEND", REG_SZ, "old", 4),
            ERROR_SUCCESS);
  // Mode 1 sets and mode 0 appends after a semicolon; with no value to start from, as for
  // TW_PHASE_UNSET, the semicolon is left out. Mode 2 is unknown and leads to the warning.
  useScript({"[env]", "envs=6",
             "[env1]", "mode=1", "name=TW_PHASE_SET", "value=C:\\Tools",
             "[env2]", "mode=0", "name=TW_PHASE_APPEND", "value=C:\\Tools",
             "[env3]", "mode=0", "name=TW_PHASE_UNSET", "value=C:\\Tools",
             // Both start from the value the program has: only the last one stays.
             "[env4]", "mode=0", "name=TW_PHASE_TWICE", "value=one",
             "[env5]", "mode=0", "name=TW_PHASE_TWICE", "value=two",
             "[env6]", "mode=2", "name=TW_PHASE_ODD", "value=x"});
  EXPECT_EQ(runEnvironmentPhase(ctx), PhaseOutcome::Completed);
  const struct {
    const char* name;
    const char* stored;
  } expected[] = {{"TW_PHASE_SET", "C:\\Tools"}, {"TW_PHASE_APPEND", "A;B;C:\\Tools"},
                  {"TW_PHASE_UNSET", "C:\\Tools"}, {"TW_PHASE_TWICE", "start;two"}};
  for (const auto& e : expected) {
    auto got = variable(e.name);
    ASSERT_TRUE(got) << e.name;
    EXPECT_EQ(got->type, static_cast<DWORD>(REG_SZ)) << e.name;
    EXPECT_EQ(got->data, sz(e.stored)) << e.name;
  }
  EXPECT_FALSE(variable("TW_PHASE_ODD"));
  ASSERT_EQ(view.messageIds(), std::vector<RunMessageId>{RunMessageId::EnvironmentModeUnknown});
  EXPECT_EQ(view.messages[0].text, "An environment variable could not be set correctly.");
  EXPECT_EQ(view.messages[0].caption, "Error");
  EXPECT_EQ(view.messages[0].icon, MessageIcon::Warning);
  // The program's own environment stays as it was; running programs were told once.
  EXPECT_EQ(win32::processEnvironmentVariable("TW_PHASE_SET"), "");
  EXPECT_EQ(win32::processEnvironmentVariable("TW_PHASE_APPEND"), "A;B");
  // Four variables were stored but a single broadcast was sent, after the entries and not with
  // each.
  EXPECT_EQ(settingChanges, 1);
  // The variables the phase brought into being are logged, each once, so they go at the removal.
  auto line = [](const char* name, const char* value) {
    return formatRegistryValueLine({"HKEY_LOCAL_MACHINE", win32::kSystemEnvironmentKey, name, "reg_sz", value});
  };
  // TW_PHASE_TWICE is logged with "start;one", the value of the entry that made it, although
  // "start;two" is what the registry holds in the end. The second entry found the variable there
  // and added no line.
  EXPECT_EQ(body(), (std::vector<std::string>{line("TW_PHASE_SET", "C:\\Tools"), line("TW_PHASE_UNSET", "C:\\Tools"),
                                              line("TW_PHASE_TWICE", "start;one")}));
  // Each line holds the value stored; the second append from the same start replaced the first.
  EXPECT_EQ(deployed(), (std::vector<std::string>{
                            "set-variable | TW_PHASE_SET | ok | C:\\Tools", "set-variable | TW_PHASE_APPEND | ok | A;B;C:\\Tools",
                            "set-variable | TW_PHASE_UNSET | ok | C:\\Tools", "set-variable | TW_PHASE_TWICE | ok | start;one",
                            "set-variable | TW_PHASE_TWICE | ok | start;two",
                            "set-variable | TW_PHASE_ODD | skipped | mode \"2\" is neither 0 nor 1",
                            "message | An environment variable could not be set correctly. | OK | Error"}));
}

TEST_F(EnvironmentPhaseTest, UnknownModesChangeNothingAndAnnounceNothing) {
  // The first entry has no mode at all and the second a negative one; both count as unknown, and
  // each gets its own message.
  useScript({"[env]", "envs=2", "[env1]", "name=TW_PHASE_ODD", "value=x", "[env2]", "mode=-1", "name=TW_PHASE_ODD",
             "value=y"});
  EXPECT_EQ(runEnvironmentPhase(ctx), PhaseOutcome::Completed);
  EXPECT_EQ(view.messageIds(), (std::vector<RunMessageId>{RunMessageId::EnvironmentModeUnknown,
                                                          RunMessageId::EnvironmentModeUnknown}));
  EXPECT_FALSE(variable("TW_PHASE_ODD"));
  // With nothing stored there is nothing to announce.
  EXPECT_EQ(settingChanges, 0);
}

TEST_F(EnvironmentPhaseTest, AValueTheKeyRefusesIsNamedAndTheRunGoesOn) {
  // The registry takes value names of up to 16383 characters, so this one is a single character
  // too long and is refused whatever the access rights are.
  const std::string refused(16384, 'N');  // longer than any value name may be
  useScript({"[env]", "envs=2", "[env1]", "mode=1", "name=" + refused, "value=x", "[env2]", "mode=1",
             "name=TW_PHASE_SET", "value=after"});
  EXPECT_EQ(runEnvironmentPhase(ctx), PhaseOutcome::Completed);
  ASSERT_EQ(view.messageIds(), std::vector<RunMessageId>{RunMessageId::EnvironmentNotStored});
  EXPECT_NE(view.messages[0].text.find(refused), std::string::npos);
  ASSERT_TRUE(variable("TW_PHASE_SET"));
  // One stored variable is enough for the announcement, even though the entry before it failed.
  EXPECT_EQ(settingChanges, 1);
  EXPECT_EQ(deployed(), (std::vector<std::string>{
                            "set-variable | " + refused + " | failed | " + win32::systemErrorText(ERROR_INVALID_PARAMETER) + "; x",
                            "message | " + view.messages[0].text + " | OK | " + view.messages[0].caption,
                            "set-variable | TW_PHASE_SET | ok | after"}));
}

// ---------------------------------------------------------------------------------------
// Shortcuts

class ShortcutPhaseTest : public PhaseTest {
 protected:
  void SetUp() override {
    PhaseTest::SetUp();
    // The shell's link object is a COM object, so COM has to be ready on this thread for writing
    // shortcuts and for reading them back.
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    target = setup.destinationFolder + "\\hello.exe";
    // The target just has to exist as a file; a shortcut to it is made without looking at its
    // content.
    test::writeFile(target, "MZ");
    group = folder / "Start Menu\\Programs\\Hello Group";
    // The phase moves the gauge by a fiftieth of this for a shortcut, so 5000 gives round steps of
    // 100.
    ctx.gaugeMax = 5000;
    view.max = 5000;
  }
  void TearDown() override {
    CoUninitialize();
    PhaseTest::TearDown();
  }
  std::string target, group;
};

TEST_F(ShortcutPhaseTest, ShortcutsInTheirFolders) {
  const std::string desktop = folder / "Desktop\\";
  // This folder is there before the run, so just the start menu group has to be made and shows up
  // as created in the deployment log.
  createFolderChain(desktop);
  // Entries 1, 2 and 5 give working shortcuts. Entry 3 points to a folder and entry 4 to a file
  // that is not there, and both are passed over. Entry 6 has a good target but cannot be saved.
  useScript({"[Startmenu]", "sms=6",
             "[sm1]", "name=Hello", "path=" + group, "to=" + target, "workdir=" + setup.destinationFolder,
             "iconindex=2",
             "[sm2]", "name=Hello Readme", "path=" + desktop, "to=" + target, "iconfile=", "parameter=",
             "[sm3]", "name=Folder", "path=" + desktop, "to=" + setup.destinationFolder,
             "[sm4]", "name=Missing", "path=" + desktop, "to=" + setup.destinationFolder + "\\none.exe",
             "[sm5]", "name=Args", "path=" + desktop, "to=" + target, "parameter=-setup \"x y\"",
             "iconfile=C:\\windows\\system32\\shell32.dll", "iconindex=7",
             // A name that is a folder that is not there: not saved, still logged.
             "[sm6]", "name=nowhere\\Lost", "path=" + desktop, "to=" + target});
  EXPECT_EQ(runShortcutPhase(ctx), PhaseOutcome::Completed);
  // Neither a missing target nor a failed save leads to a message; the deployment log is where
  // they can be found.
  EXPECT_TRUE(view.messages.empty());
  const std::string one = group + "\\Hello.lnk";
  const std::string two = desktop + "Hello Readme.lnk";
  const std::string five = desktop + "Args.lnk";
  const std::string six = desktop + "nowhere\\Lost.lnk";
  // The sixth path is logged although no file was saved there, while the two entries without a
  // target file leave no line.
  EXPECT_EQ(body(), (std::vector<std::string>{one, two, five, six}));
  EXPECT_EQ(deployed(),
            (std::vector<std::string>{"create-folder | " + group + " | ok | ", "create-shortcut | " + one + " | ok | " + target,
                                      "create-shortcut | " + two + " | ok | " + target,
                                      "create-shortcut | " + desktop + "Folder.lnk | skipped | no file " + setup.destinationFolder,
                                      "create-shortcut | " + desktop + "Missing.lnk | skipped | no file " +
                                          setup.destinationFolder + "\\none.exe",
                                      "create-shortcut | " + five + " | ok | " + target + " -setup \"x y\"",
                                      "create-shortcut | " + six + " | failed | " +
                                          win32::systemErrorText(0x80070003) + " (0x80070003); " + target}));
  // Four steps of 100 give 400: the failed sixth entry moves the gauge as well, the two that were
  // passed over do not.
  EXPECT_EQ(view.position, 4 * (5000 / 50));
  EXPECT_FALSE(fileExists(desktop + "Folder.lnk"));
  EXPECT_FALSE(fileExists(desktop + "Missing.lnk"));
  EXPECT_FALSE(fileExists(six));

  auto s1 = win32::readShortcut(one);
  ASSERT_TRUE(s1) << "the group folder was made";
  // Compared without regard to case, as the path read back from a link may be spelled in another
  // case than it was given.
  EXPECT_TRUE(equalsIgnoreCase(s1->target, target)) << s1->target;
  EXPECT_EQ(s1->arguments, "");
  EXPECT_TRUE(equalsIgnoreCase(s1->workingFolder, setup.destinationFolder)) << s1->workingFolder;
  EXPECT_TRUE(equalsIgnoreCase(s1->iconFile, target)) << "iconfile absent: the target's icon";
  EXPECT_EQ(s1->iconIndex, 2);
  EXPECT_EQ(s1->description, "");

  auto s2 = win32::readShortcut(two);
  ASSERT_TRUE(s2);
  // An iconfile line with nothing after it differs from no line at all: the first shortcut,
  // without the line, got its target as the icon.
  EXPECT_EQ(s2->iconFile, "") << "iconfile present but empty: no icon location";
  EXPECT_EQ(s2->workingFolder, "");

  auto s5 = win32::readShortcut(five);
  ASSERT_TRUE(s5);
  EXPECT_EQ(s5->arguments, "-setup \"x y\"");
  EXPECT_TRUE(equalsIgnoreCase(s5->iconFile, "C:\\windows\\system32\\shell32.dll")) << s5->iconFile;
  EXPECT_EQ(s5->iconIndex, 7);
}

TEST_F(ShortcutPhaseTest, NoShortcutsAtAll) {
  // No count and a count of zero must both leave the valid [sm1] alone, its group folder included.
  for (const char* sms : {"", "sms=0"}) {
    ctx.script = SetupScript::parse(lines({"[Startmenu]", sms, "[sm1]", "name=Hello", "path=" + group, "to=" + target}));
    EXPECT_EQ(runShortcutPhase(ctx), PhaseOutcome::Completed);
  }
  EXPECT_FALSE(pathExists(group));
  EXPECT_EQ(view.position, 0);
}

TEST_F(ShortcutPhaseTest, ACancelAfterAShortcutEndsThePhase) {
  useScript({"[Startmenu]", "sms=2", "[sm1]", "name=One", "path=" + group, "to=" + target, "[sm2]", "name=Two",
             "path=" + group, "to=" + target});
  // The cancel check here comes after a shortcut and not before it, so the first pump finds the
  // first shortcut already saved and logged.
  view.cancelAtPump = 1;
  view.answers[RunMessageId::AbortQuestion] = {MessageAnswer::Yes};
  EXPECT_EQ(runShortcutPhase(ctx), PhaseOutcome::Aborted);
  EXPECT_EQ(body(), std::vector<std::string>{group + "\\One.lnk"});
  EXPECT_TRUE(fileExists(group + "\\One.lnk"));
  EXPECT_FALSE(fileExists(group + "\\Two.lnk"));
}

// ---------------------------------------------------------------------------------------
// Self-registration

class RegistrationPhaseTest : public PhaseTest {
 protected:
  static void SetUpTestSuite() {
    using SetDefaultFn = BOOL(WINAPI*)(DWORD);
    auto setDefault = reinterpret_cast<SetDefaultFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "SetDefaultDllDirectories")));
    // Limits this process's default library search to the system folder, so a library that lies
    // beside a file being registered is not found by default. The setting holds for the whole
    // process and cannot be taken back to the standard search order.
    ASSERT_TRUE(setDefault && setDefault(LOAD_LIBRARY_SEARCH_SYSTEM32));
  }
  void TearDown() override {
    // The registered test library leaves its marker under this key, which is outside the tree
    // PhaseTest deletes.
    RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\Tidewright\\RegisterProbe");
    PhaseTest::TearDown();
  }
  // Copies a built library into the destination folder under the name a case wants and returns the
  // new path. FALSE lets it replace a file of that name.
  std::string place(const char* built, const std::string& name) {
    std::string to = setup.destinationFolder + "\\" + name;
    EXPECT_TRUE(CopyFileA(hostPath(built).c_str(), to.c_str(), FALSE)) << built;
    return to;
  }
};

TEST_F(RegistrationPhaseTest, EveryFileRegistersOrIsNamed) {
  // Put beside the other files but not listed for registration, so it plays its part just through
  // the loader.
  place(TW_REGISTER_DEP, "register_dep.dll");
  // One file that registers and three that fail in different ways: a refusing entry point, no
  // entry point, and no file at all. The good one comes first, so message i belongs to file i + 1.
  registerFiles = {place(TW_REGISTER_MARKS, "marks.ocx"), place(TW_REGISTER_REFUSES, "refuses.ocx"),
                   place(TW_REGISTER_NONE, "noentry.dll"), setup.destinationFolder + "\\missing.ocx"};
  useScript({});
  runRegistrationPhase(ctx);
  std::vector<std::string> expected = {"register | " + registerFiles[0] + " | ok | ",
                                       "register | " + registerFiles[1] + " | failed | DllRegisterServer returned 0x00000001",
                                       "register | " + registerFiles[2] + " | failed | the file has no DllRegisterServer",
                                       "register | " + registerFiles[3] + " | failed | the file does not load: " +
                                           win32::systemErrorText(ERROR_MOD_NOT_FOUND)};
  // Puts each failure's message right behind its register line. Every insertion moves the later
  // lines by one, so the places are 2, 4 and 6, the last being the end of the list.
  for (size_t i = 1; i < 4; ++i)
    expected.insert(expected.begin() + 2 * i, "message | Could not register OCX file: " + registerFiles[i] + " | OK | Error");
  EXPECT_EQ(deployed(), expected);
  EXPECT_EQ(view.details, registerFiles);
  ASSERT_EQ(view.messages.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    // The user sees the same text for all three kinds of failure; the reason is in the deployment
    // log alone.
    const RunMessage& m = view.messages[i];
    EXPECT_EQ(m.id, RunMessageId::RegistrationFailed);
    EXPECT_EQ(m.text, "Could not register OCX file: " + registerFiles[i + 1]);
    EXPECT_EQ(m.caption, "Error");
    EXPECT_EQ(m.icon, MessageIcon::Warning);
  }
  auto marker = win32::readRegistryString(HKEY_CURRENT_USER, "Software\\Tidewright\\RegisterProbe", "marks.ocx");
  ASSERT_TRUE(marker);
  // The marker holds the path the library was loaded from, which shows that the copy in the
  // destination folder ran and not another one.
  EXPECT_TRUE(equalsIgnoreCase(*marker, registerFiles[0])) << *marker;
  // A cancel check before each file, a pump after each.
  EXPECT_EQ(view.pumps, 8);
}

TEST_F(RegistrationPhaseTest, YesInTheCancelCheckEndsOnlyThisPhase) {
  place(TW_REGISTER_DEP, "register_dep.dll");
  // The first file fails on purpose, so its warning and the abort question both appear and their
  // order can be checked.
  registerFiles = {place(TW_REGISTER_REFUSES, "first.ocx"), place(TW_REGISTER_MARKS, "marks.ocx")};
  view.cancelAtPump = 2;  // after the first file
  view.answers[RunMessageId::AbortQuestion] = {MessageAnswer::Yes};
  // Returns nothing, unlike the other phases, so the cancel shows just in the state and in the
  // second file that was never tried.
  runRegistrationPhase(ctx);
  EXPECT_EQ(view.messageIds(), (std::vector<RunMessageId>{RunMessageId::RegistrationFailed, RunMessageId::AbortQuestion}));
  EXPECT_EQ(view.details, std::vector<std::string>{registerFiles[0]});
  EXPECT_TRUE(state.CancelRequested);
  EXPECT_FALSE(win32::readRegistryString(HKEY_CURRENT_USER, "Software\\Tidewright\\RegisterProbe", "marks.ocx"));
}

// ---------------------------------------------------------------------------------------
// Rollback

// The registry, INI, environment and shortcut phases one after the other with the journal on,
// cancelled (Yes to the abort question) in each phase in turn, then rolled back: the folder,
// the phases' keys and the system variables are as before the run, though each phase before
// the cancel, and the cancelled one up to its entry, had changed them. Running programs are told
// of the variables put back, once, when the run had changed one.
struct CancelRow {
  const char* phase;
  int cancelAtPump;  // the cancel check's pump: a registry entry has two and one per binary byte, the others one
  int announced;     // broadcasts of the rollback
};

// The parameter says where the run is cancelled. The script is the same for each row, so a later
// cancel means that more phases have to be undone.
class PhaseRollbackTest : public PhaseTest, public ::testing::WithParamInterface<CancelRow> {
 protected:
  void SetUp() override {
    PhaseTest::SetUp();
    WNDCLASSA wc = {};
    wc.lpfnWndProc = countSettingChanges;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "TwPhaseRollbackListener";
    RegisterClassA(&wc);
    // Hears the broadcasts of the run and of the rollback alike, which is why the case sets the
    // count back to 0 between the two.
    listener_ = CreateWindowA(wc.lpszClassName, "", WS_OVERLAPPED, 0, 0, 1, 1, nullptr, nullptr, wc.hInstance, nullptr);
  }
  void TearDown() override {
    DestroyWindow(listener_);
    HKEY env = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, win32::kSystemEnvironmentKey, 0, KEY_SET_VALUE, &env) == ERROR_SUCCESS) {
      RegDeleteValueA(env, "TW_PHASE_ROLLBACK");
      RegDeleteValueA(env, "TW_PHASE_ROLLBACK_NEW");
      RegCloseKey(env);
    }
    PhaseTest::TearDown();
  }
  HWND listener_ = nullptr;
};

TEST_P(PhaseRollbackTest, EveryPhaseUpToTheCancelIsUndone) {
  const CancelRow& row = GetParam();
  const std::string app = setup.destinationFolder;
  // The temporary folder's path without its last character, the closing backslash, so that the
  // paths below can add their own.
  const std::string root = folder.path().substr(0, folder.path().size() - 1);
  test::writeFile(app + "\\target.txt", "a target");
  test::writeFile(app + "\\old.ini", "[S]\r\nk=theirs\r\n");
  ASSERT_TRUE(setLastWriteTimeFromDos(app + "\\old.ini", 0x30210000));
  const std::string key = std::string(kKey) + "\\Values";
  HKEY k = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr), ERROR_SUCCESS);
  // This value exists before the run, which overwrites it with ff; the rollback has to bring back
  // the old bytes and not just delete the value.
  RegSetValueExA(k, "Bytes", 0, REG_BINARY, reinterpret_cast<const BYTE*>("\x01\x02"), 2);
  RegCloseKey(k);
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, win32::kSystemEnvironmentKey, 0, KEY_SET_VALUE, &k), ERROR_SUCCESS);
  // Seven bytes are the six characters of %TEMP% and the closing zero. The type is an expandable
  // string where the phase stores a plain one, so the rollback must restore the type along with
  // the text.
  RegSetValueExA(k, "TW_PHASE_ROLLBACK", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>("%TEMP%"), 7);
  RegCloseKey(k);
  using test::SnapshotPlace;
  const std::vector<SnapshotPlace> places = {
      SnapshotPlace::folderTree(app), SnapshotPlace::keyTree(HKEY_CURRENT_USER, kKey),
      SnapshotPlace::keyTree(HKEY_LOCAL_MACHINE, kKey),
      SnapshotPlace::keyTree(HKEY_LOCAL_MACHINE, win32::kSystemEnvironmentKey)};
  // Taken after everything that stands for the machine's earlier state is in place and before the
  // first phase. The two logs lie outside the app folder and so do not show up as differences.
  const test::Snapshot before = test::takeSnapshot(places);

  useScript({"[Registry]", "Regs=2",
             "[Reg1]", "Root=HKEY_CURRENT_USER", "Method=ADDKEY", "PATH=" + key, "NAME=Bytes", "TYPE=reg_binary", "VALUE=ff",
             "[Reg2]", "Root=HKEY_LOCAL_MACHINE", "Method=ADDKEY", "PATH=" + std::string(kKey) + "\\New\\Deeper", "NAME=n",
             "VALUE=v",
             "[ini]", "inis=2",
             "[ini1]", "file=" + app + "\\old.ini", "section=S", "name=k", "value=ours",
             "[ini2]", "file=" + app + "\\new.ini", "section=S", "name=k", "value=ours",
             "[env]", "envs=2",
             "[env1]", "mode=1", "name=TW_PHASE_ROLLBACK", "value=ours",
             "[env2]", "mode=1", "name=TW_PHASE_ROLLBACK_NEW", "value=ours",
             "[Startmenu]", "sms=2",
             "[sm1]", "name=One", "path=" + root + "\\Menu\\Group", "to=" + app + "\\target.txt",
             "[sm2]", "name=Two", "path=" + root + "\\Menu\\Group", "to=" + app + "\\target.txt"});
  // Must be on before the first phase, as a rollback can undo just what the journal recorded.
  ctx.journal.enable(true);
  // Pumps are counted through all phases: 1 to 3 for the one-byte value, 4 and 5 for the second
  // registry entry, 6 and 7 for the INI entries, 8 and 9 for the variables, 10 after the first
  // shortcut. A cancel at 9 therefore comes with one variable already set.
  view.cancelAtPump = row.cancelAtPump;
  view.answers[RunMessageId::AbortQuestion] = {MessageAnswer::Yes};
  std::string stoppedIn;
  // The order matters twice: the pump numbers of the rows rest on it, and so does the claim that
  // the phases before the cancelled one had made their changes.
  for (auto [name, phase] : std::initializer_list<std::pair<const char*, PhaseOutcome (*)(InstallContext&)>>{
           {"registry", runRegistryPhase}, {"ini", runIniPhase}, {"environment", runEnvironmentPhase},
           {"shortcuts", runShortcutPhase}}) {
    if (phase(ctx) == PhaseOutcome::Aborted) {
      stoppedIn = name;
      break;
    }
  }
  EXPECT_EQ(stoppedIn, row.phase);
  ctx.log.close();
  deleteFile(folder / "uninstall.uni");  // the fixture's log, not the run's
  // Without this check the case would pass even if the phases had changed nothing and the rollback
  // had nothing to do.
  EXPECT_FALSE(test::snapshotDifferences(before, test::takeSnapshot(places)).empty()) << "nothing to undo";

  // Drops the broadcast the run itself may have sent, so that just the rollback's is counted.
  settingChanges = 0;
  EXPECT_TRUE(rollBackRun(ctx));
  EXPECT_EQ(settingChanges, row.announced);
  EXPECT_EQ(test::snapshotDifferences(before, test::takeSnapshot(places)), std::vector<std::string>{});
  // The menu folder lies beside the app folder and not in it, so the snapshots do not cover it and
  // it needs a check of its own.
  EXPECT_FALSE(pathExists(root + "\\Menu")) << "the shortcuts' folders the run made";
  // An emptied journal means that a second rollback would find nothing to undo again.
  EXPECT_TRUE(ctx.journal.entries().empty());
  EXPECT_FALSE(ctx.rollbackIncomplete);
}

// The announced count is 0 for the cancels that come before any variable was set and 1 for the two
// that come after. The phase's name becomes the name of the test.
INSTANTIATE_TEST_SUITE_P(Cancels, PhaseRollbackTest,
                         ::testing::Values(CancelRow{"registry", 4, 0}, CancelRow{"ini", 7, 0},
                                           CancelRow{"environment", 9, 1}, CancelRow{"shortcuts", 10, 1}),
                         [](const ::testing::TestParamInfo<CancelRow>& r) { return std::string(r.param.phase); });

// ---------------------------------------------------------------------------------------
// Uninstall registration

class UninstallRegistrationPhaseTest : public PhaseTest {
 protected:
  void SetUp() override {
    PhaseTest::SetUp();
    setup.appname = "Tidewright Phase Test";
    setup.displayName = "Phase Test 2.0";
    // The size that is no number counts as 0, so the sum is 2100 bytes. In kilobytes, rounded up,
    // that is the 3 expected as EstimatedSize.
    setup.selSizes = {"1000", "x", "1100"};
  }
  void TearDown() override {
    // The entries are made in the system's real list of installed programs, outside the tree
    // PhaseTest deletes, so they are removed here.
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, (std::string(kUninstall) + setup.appname).c_str());
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, (std::string(kUninstall) + "TwPhaseVolatile").c_str());
    PhaseTest::TearDown();
  }
  std::optional<std::string> entry(const char* name) {
    return win32::readRegistryString(HKEY_LOCAL_MACHINE, std::string(kUninstall) + setup.appname, name);
  }
  // Gives type and data as stored, for the values that are numbers and for checks that a value is
  // absent.
  std::optional<win32::RegistryValue> raw(const char* name) {
    return win32::readRegistryValue(HKEY_LOCAL_MACHINE, std::string(kUninstall) + setup.appname, name);
  }
  static constexpr const char* kUninstall = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
};

TEST_F(UninstallRegistrationPhaseTest, TheEntryWithEveryValue) {
  setup.appVersion = "2.0.1";
  setup.publisher = "Acme";
  // The icon is expected to be this path with the folder variable replaced and the argument cut
  // off.
  setup.finishProgram = "%appfolder%\\tool.exe -first";
  // The file has to exist, as an entry whose program is not installed gets no icon.
  test::writeFile(setup.destinationFolder + "\\tool.exe", "MZ");
  // The log's name is relative to the destination folder, and the uninstall command must carry the
  // full path in quotes.
  useScript({"[General]", "UndoFileName=logs\\setup.log"});
  writeUninstallRegistration(ctx);
  EXPECT_TRUE(view.messages.empty());
  EXPECT_EQ(entry("DisplayName"), "Phase Test 2.0");
  EXPECT_EQ(entry("UninstallString"),
            "C:\\windows\\unmarlowen.exe \"" + setup.destinationFolder + "\\logs\\setup.log\"");
  EXPECT_EQ(entry("DisplayVersion"), "2.0.1");
  EXPECT_EQ(entry("Publisher"), "Acme");
  EXPECT_EQ(entry("InstallLocation"), setup.destinationFolder);
  EXPECT_EQ(entry("DisplayIcon"), setup.destinationFolder + "\\tool.exe");
  // The day of the run (read on both sides of it, so a run across midnight still matches).
  SYSTEMTIME before, after;
  GetLocalTime(&before);
  const std::string date = entry("InstallDate").value_or("");
  GetLocalTime(&after);
  EXPECT_TRUE(date == installDateText(before.wYear, before.wMonth, before.wDay) ||
              date == installDateText(after.wYear, after.wMonth, after.wDay))
      << date;
  for (auto [name, number] : {std::pair{"EstimatedSize", 3u}, {"NoModify", 1u}, {"NoRepair", 1u}}) {
    auto v = raw(name);
    ASSERT_TRUE(v) << name;
    EXPECT_EQ(v->type, static_cast<DWORD>(REG_DWORD)) << name;
    EXPECT_EQ(v->data, dword(number)) << name;
  }
  // The key, then one line per value in the order written, each held against the registry.
  const std::string key = "HKEY_LOCAL_MACHINE\\" + *uninstallRegistrationKey(setup.appname);
  std::vector<std::string> names;
  for (const std::string& line : deployed()) {
    // Finding the text at position 0 means that the line starts with it.
    if (line.rfind("set-value | " + key + "\\", 0) == 0) {
      const size_t start = std::string("set-value | ").size() + key.size() + 1;
      // Joins the value's name with the five characters " | ok", so a line about Publisher becomes
      // "Publisher | ok". The data is left out, since some of it changes from run to run; a result
      // other than ok would show as a difference.
      names.push_back(line.substr(start, line.find(" | ", start) - start) + line.substr(line.find(" | ", start), 5));
    } else {
      EXPECT_EQ(line, "create-key | " + key + " | ok | ");
    }
  }
  EXPECT_EQ(names, (std::vector<std::string>{"DisplayName | ok", "UninstallString | ok", "DisplayVersion | ok",
                                             "Publisher | ok", "InstallLocation | ok", "EstimatedSize | ok",
                                             "InstallDate | ok", "DisplayIcon | ok", "NoModify | ok", "NoRepair | ok",
                                             "QuietUninstallString | ok", "UninstallLogHash | ok"}));
}

TEST_F(UninstallRegistrationPhaseTest, WhatTheScriptLeavesOpenIsLeftOut) {
  // This program is never put in place, so the entry must do without an icon rather than point to
  // a missing file.
  setup.finishProgram = "%appfolder%\\not-installed.exe";
  useScript({"[General]"});
  writeUninstallRegistration(ctx);
  // Without an UndoFileName the log goes by its default name in the destination folder.
  EXPECT_EQ(entry("UninstallString"), "C:\\windows\\unmarlowen.exe \"" + setup.destinationFolder + "\\uninstall.uni\"");
  EXPECT_FALSE(raw("DisplayVersion"));
  EXPECT_FALSE(raw("Publisher"));
  EXPECT_FALSE(raw("DisplayIcon"));
}

TEST_F(UninstallRegistrationPhaseTest, AnEmptyAppnameRegistersNothingAndSaysSo) {
  setup.appname = "";
  useScript({"[General]"});
  writeUninstallRegistration(ctx);
  ASSERT_EQ(view.messageIds(), std::vector<RunMessageId>{RunMessageId::UninstallRegistrationFailed});
  EXPECT_EQ(view.messages[0].text, "The uninstall information could not be added to Registry.");
  EXPECT_EQ(deployed(), (std::vector<std::string>{
                            std::string("create-key | HKEY_LOCAL_MACHINE\\") + kUninstallListKey +
                                " | failed | the program has no name for its entry",
                            "message | " + view.messages[0].text + " | OK | " + view.messages[0].caption}));
  EXPECT_EQ(view.messages[0].icon, MessageIcon::Warning);
  // With an empty name the entry's path would be that of the list itself, so these two checks make
  // sure that no value was written there.
  EXPECT_FALSE(win32::readRegistryValue(HKEY_LOCAL_MACHINE, kUninstall, "DisplayName"));
  EXPECT_FALSE(win32::readRegistryValue(HKEY_LOCAL_MACHINE, kUninstall, "UninstallString"));
}

TEST_F(UninstallRegistrationPhaseTest, AKeyThatCannotBeMadeGivesTheWarning) {
  win32::RegistryKey list;
  list.setRoot(HKEY_LOCAL_MACHINE);
  ASSERT_EQ(list.openKey(kUninstall), ERROR_SUCCESS);  // not made volatile on the way
  HKEY vol = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, (std::string(kUninstall) + "TwPhaseVolatile").c_str(), 0, nullptr,
                            REG_OPTION_VOLATILE, KEY_ALL_ACCESS, nullptr, &vol, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(vol);
  // The backslash in the name puts the entry below the volatile key made above, where a lasting
  // key cannot be created, so the failure does not depend on access rights.
  setup.appname = "TwPhaseVolatile\\Below";
  useScript({"[General]"});
  writeUninstallRegistration(ctx);
  ASSERT_EQ(view.messageIds(), std::vector<RunMessageId>{RunMessageId::UninstallRegistrationFailed});
  EXPECT_EQ(deployed(), (std::vector<std::string>{
                            "create-key | HKEY_LOCAL_MACHINE\\" + std::string(kUninstallListKey) + "TwPhaseVolatile\\Below | failed | " +
                                win32::systemErrorText(ERROR_CHILD_MUST_BE_VOLATILE),
                            "message | " + view.messages[0].text + " | OK | " + view.messages[0].caption}));
}

// Runs a program and returns what it wrote to its standard output.
std::string outputOf(const std::string& commandLine) {
  // TRUE makes the pipe's handles inheritable, which the started program needs in order to write
  // to it.
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  HANDLE read = nullptr, write = nullptr;
  if (!CreatePipe(&read, &write, &inherit, 0)) return "";
  // The reading end stays with this process; just the writing end is meant for the program.
  SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOA si = {};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdOutput = write;
  si.hStdError = write;
  PROCESS_INFORMATION pi = {};
  // A copy with its own closing zero, because CreateProcess takes a command line it may write to.
  std::vector<char> cl(commandLine.begin(), commandLine.end());
  cl.push_back('\0');
  BOOL started = CreateProcessA(nullptr, cl.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
  // The program has its own copy of the writing end by now, and this process has no more use for
  // its one.
  CloseHandle(write);
  std::string out;
  if (started) {
    // Read until the program has ended and its output is drained, not until the pipe's end:
    // the desktop process Wine starts on the program's behalf inherits the pipe and outlives it.
    char buffer[4096];
    const DWORD startedAt = GetTickCount();
    for (;;) {
      // Asked before the pipe is drained: once the program has ended, the round that follows still
      // picks up everything it wrote before its end.
      const bool ended = WaitForSingleObject(pi.hProcess, 20) == WAIT_OBJECT_0;
      DWORD available = 0, n = 0;
      // Looks first whether there is something to read, as ReadFile on an empty pipe would block
      // for as long as another process holds the writing end.
      while (PeekNamedPipe(read, nullptr, 0, nullptr, &available, nullptr) && available > 0 &&
             ReadFile(read, buffer, sizeof buffer, &n, nullptr) && n > 0)
        out.append(buffer, n);
      // Gives up after a minute if the program does not end. The unsigned difference stays right
      // when the tick count wraps round to 0.
      if (ended || GetTickCount() - startedAt > 60000) break;
    }
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
  }
  CloseHandle(read);
  return out;
}

TEST_F(UninstallRegistrationPhaseTest, OnSixtyFourBitWindowsTheEntryIsAmongThe32BitProgramsAndListed) {
  BOOL wow64 = FALSE;
  IsWow64Process(GetCurrentProcess(), &wow64);
  // IsWow64Process says yes just for a 32-bit process on a 64-bit system, the one place where the
  // registry has two views of this list.
  if (!wow64) GTEST_SKIP() << "one list of installed programs on a 32-bit system; this case runs in the 64-bit prefix";
  useScript({"[General]"});
  writeUninstallRegistration(ctx);
  EXPECT_TRUE(view.messages.empty());
  const std::string key = std::string(kUninstall) + setup.appname;
  HKEY k = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ | KEY_WOW64_32KEY, &k), ERROR_SUCCESS);
  RegCloseKey(k);
  // The same path in the 64-bit view must lead nowhere, which shows that the entry was not made in
  // both lists.
  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ | KEY_WOW64_64KEY, &k), ERROR_FILE_NOT_FOUND);
  const std::string wowKey = "Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + setup.appname;
  // The 32-bit view is kept below Wow6432Node, so the entry can be reached from the 64-bit view by
  // its full path as well.
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, wowKey.c_str(), 0, KEY_READ | KEY_WOW64_64KEY, &k), ERROR_SUCCESS);
  RegCloseKey(k);
  // The system's own (64-bit) list of installed programs shows it.
  const std::string list = outputOf("C:\\windows\\sysnative\\uninstaller.exe --list");
  EXPECT_NE(list.find(setup.appname + "|||" + setup.displayName), std::string::npos) << list;
}

}  // namespace
}  // namespace tw
