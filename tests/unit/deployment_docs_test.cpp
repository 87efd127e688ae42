// The deployment instructions we ship (the manual's page on unattended installs and the winget
// manifest fragment of examples/hello) are held to what setup.exe and the uninstaller entry really do.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "app/command_line.h"
#include "install/deployment_log.h"
#include "install/exit_codes.h"
#include "install/uninstall_registration.h"
#include "script/registry_reader.h"
#include "script/setup_script.h"
#include "script/setup_settings.h"
#include "util/file_io.h"
#include "util/path.h"
#include "util/text.h"

namespace tw {
namespace {

// The root under which the manifest, the hello script and the manual are opened, fixed when the
// test is compiled.
const std::string kSourceDir = TW_SOURCE_DIR;

// Copies the lines out of the views, because callers pass the text of a file as a temporary that
// is gone once the call's statement ends.
std::vector<std::string> textLines(const std::string& text) {
  std::vector<std::string> out;
  for (std::string_view line : splitLines(text)) out.emplace_back(line);
  return out;
}

// Just the YAML the manifest fragment is written in: block mappings and sequences by
// indentation, plain, single- and double-quoted scalars, comments. Anything else throws, so a
// manifest that outgrows the reader fails loudly instead of being read wrong.
struct Yaml {
  enum class Kind { Scalar, Map, Sequence };
  // A scalar unless the reader says otherwise, so a key with nothing after or below it holds the
  // empty string.
  Kind kind = Kind::Scalar;
  std::string scalar;
  // Pairs in document order and not a std::map; the reader refuses a repeated key, so the first
  // match is the sole one.
  std::vector<std::pair<std::string, Yaml>> map;
  std::vector<Yaml> items;

  // Gives null for a missing key, and likewise on a scalar or a sequence, whose map is empty. The
  // pointer leads into this node and lasts no longer than it does.
  const Yaml* find(const std::string& key) const {
    for (const auto& [k, v] : map)
      if (k == key) return &v;
    return nullptr;
  }
  // For keys that must be there: the exception fails the test with the key's name, where a null
  // pointer would crash it.
  const Yaml& at(const std::string& key) const {
    const Yaml* v = find(key);
    if (!v) throw std::runtime_error("no key " + key);
    return *v;
  }
  // The reference points into the tree, so the manifest has to be kept in a variable while the
  // text is used, as the tests here do. A mapping or sequence throws, since its empty scalar could
  // pass for a real empty value.
  const std::string& text(const std::string& key) const {
    const Yaml& v = at(key);
    if (v.kind != Kind::Scalar) throw std::runtime_error(key + " is not a scalar");
    return v.scalar;
  }
};

// Works in two passes. The constructor reduces the text to lines with their indentation, without
// comments and blanks; read() then descends through them, with block(), mapping() and sequence()
// sharing next_ as their cursor. Each of these takes the lines at its own indentation and returns
// at the first that does not fit, leaving it to its caller. As next_ is not set back, a reader
// serves for one read().
class YamlReader {
 public:
  explicit YamlReader(const std::string& text) {
    int number = 0;
    for (const std::string& raw : textLines(text)) {
      // Counted before anything is skipped, so the number in a message is the line's number in the
      // file.
      ++number;
      // The comment goes first, because cutting it off leaves the spaces that stood before it. A
      // line with nothing left is then dropped, so blank and comment lines do not end a block.
      std::string line = withoutComment(raw, number);
      while (!line.empty() && line.back() == ' ') line.pop_back();
      size_t indent = line.find_first_not_of(' ');
      if (indent == std::string::npos) continue;
      if (line[indent] == '\t') fail(number, "a tab in the indentation");
      lines_.push_back({indent, line.substr(indent), number});
    }
  }

  Yaml read() {
    if (lines_.empty()) throw std::runtime_error("an empty document");
    Yaml root = block(lines_[0].indent);
    // A line left over fitted none of the open blocks. With indentations 0, 4 and 2, the block at
    // 4 ends at the third line, the one at 0 does not accept it either, and it is reported here.
    if (next_ < lines_.size()) fail(lines_[next_].number, "indented wrongly");
    return root;
  }

 private:
  // The indentation is the number of spaces taken off the front of the text. Both change later for
  // a sequence item that opens a mapping; the number stays for messages.
  struct Line {
    size_t indent;
    std::string text;
    int number;
  };

  [[noreturn]] static void fail(int number, const std::string& what) {
    throw std::runtime_error("line " + std::to_string(number) + ": " + what);
  }

  // A quote opens only at the start or after a space, so the apostrophe in a word like "winget's"
  // is plain text. The same holds for the comment sign: a#b is kept whole.
  static std::string withoutComment(const std::string& line, int number) {
    char quote = 0;
    for (size_t i = 0; i < line.size(); ++i) {
      char c = line[i];
      if (quote) {
        // Skips the character after a backslash, so an escaped double quote does not end the
        // value. Single-quoted text has no such escapes.
        if (c == '\\' && quote == '"') ++i;
        else if (c == quote) quote = 0;
      } else if ((c == '\'' || c == '"') && (i == 0 || line[i - 1] == ' ')) {
        quote = c;
      } else if (c == '#' && (i == 0 || line[i - 1] == ' ')) {
        return line.substr(0, i);
      }
    }
    // Values cannot run over several lines here, so a quote still open at the end of the line is
    // an error.
    if (quote) fail(number, "an unclosed quote");
    return line;
  }

  // The dash must stand alone or have a space after it, so a plain text such as -x is not taken
  // for an item.
  static bool isSequenceItem(const std::string& text) { return text == "-" || text.rfind("- ", 0) == 0; }

  // The position of the ": " (or final ":") that ends a key, outside quotes; npos for none.
  static size_t keyEnd(const std::string& text) {
    // Text that starts with a quote is taken as a value, never as a key, so a quoted item may
    // contain a colon and a space.
    if (text.empty() || text[0] == '\'' || text[0] == '"') return std::string::npos;
    for (size_t i = 0; i < text.size(); ++i)
      if (text[i] == ':' && (i + 1 == text.size() || text[i + 1] == ' ')) return i;
    return std::string::npos;
  }

  // Plain text comes back as written, with no conversion: 1602 stays the string "1602", which is
  // how the exit codes are compared later. The line number serves the error messages alone.
  static std::string scalar(const std::string& text, int number) {
    if (text.empty()) return text;
    if (text[0] == '\'') {
      std::string out;
      size_t i = 1;
      for (; i < text.size(); ++i) {
        if (text[i] == '\'') {
          if (i + 1 < text.size() && text[i + 1] == '\'') {
            out += '\'';
            ++i;
          } else {
            break;
          }
        } else {
          out += text[i];
        }
      }
      // The closing quote has to be the last character. In 'a''b', six characters long, the
      // doubled quote adds one quote to the result and i stops at 5, so the sizes agree. With no
      // closing quote i reaches the size itself and this fails as well.
      if (i + 1 != text.size()) fail(number, "text after a quoted value");
      return out;
    }
    if (text[0] == '"') {
      std::string out;
      size_t i = 1;
      for (; i < text.size() && text[i] != '"'; ++i) {
        if (text[i] == '\\') {
          // The step forward is tested against the end before the character is read. It also
          // leaves i on the escaped character, which the line after this block then adds without
          // its backslash.
          if (++i == text.size() || (text[i] != '"' && text[i] != '\\')) fail(number, "an escape the reader lacks");
        }
        out += text[i];
      }
      if (i + 1 != text.size()) fail(number, "text after a quoted value");
      return out;
    }
    // These characters start flow collections, anchors, aliases, tags, block scalars and other
    // special forms in YAML. Taking them as plain text would give a wrong value without a word.
    if (std::string("[{&*!|>%@`").find(text[0]) != std::string::npos) fail(number, "YAML the reader lacks");
    return text;
  }

  // The first line alone decides the kind, so there has to be a line at next_; the callers make
  // sure of that.
  Yaml block(size_t indent) {
    return isSequenceItem(lines_[next_].text) ? sequence(indent) : mapping(indent);
  }

  Yaml mapping(size_t indent) {
    Yaml node;
    node.kind = Yaml::Kind::Map;
    // A dash at this indentation ends the mapping too. A sequence therefore has to be indented
    // deeper than its key; one level with it is left over and ends in the error of read().
    while (next_ < lines_.size() && lines_[next_].indent == indent && !isSequenceItem(lines_[next_].text)) {
      // Moves on before the value is read, so that a nested block starts at the line below the
      // key.
      const Line line = lines_[next_++];
      size_t colon = keyEnd(line.text);
      if (colon == std::string::npos) fail(line.number, "not a key and value");
      std::string key = line.text.substr(0, colon);
      if (node.find(key)) fail(line.number, "the key " + key + " given twice");
      // Skips the colon and the space after it: in "Key: v" the colon is at 3 and the value starts
      // at 5. A colon at the very end leaves the value empty, to be filled from the lines below if
      // they are deeper.
      std::string rest = colon + 1 < line.text.size() ? line.text.substr(colon + 2) : std::string();
      Yaml value;
      if (!rest.empty()) {
        value.scalar = scalar(rest, line.number);
      } else if (next_ < lines_.size() && lines_[next_].indent > indent) {
        value = block(lines_[next_].indent);
      }
      node.map.emplace_back(key, std::move(value));
    }
    return node;
  }

  Yaml sequence(size_t indent) {
    Yaml node;
    node.kind = Yaml::Kind::Sequence;
    while (next_ < lines_.size() && lines_[next_].indent == indent && isSequenceItem(lines_[next_].text)) {
      // A reference and not a copy, because an item that holds a key is rewritten in place below.
      Line& line = lines_[next_];
      std::string rest = line.text == "-" ? std::string() : line.text.substr(2);
      if (rest.empty()) fail(line.number, "an empty sequence item");
      if (keyEnd(rest) != std::string::npos) {
        // "- Key: value" opens a mapping whose keys line up with Key.
        line.indent += 2;
        // The rewritten line stays the current one, so mapping() reads it as its first key. "-
        // Code: 5" at indentation 2 becomes "Code: 5" at 4, and further keys of the item must
        // start at 4. The next dash at 2 ends that mapping and brings control back to this loop.
        line.text = rest;
        node.items.push_back(mapping(line.indent));
      } else {
        node.items.push_back(Yaml{Yaml::Kind::Scalar, scalar(rest, line.number), {}, {}});
        ++next_;
      }
    }
    return node;
  }

  std::vector<Line> lines_;
  // The first line not yet consumed, shared by the nested calls; it only moves forward.
  size_t next_ = 0;
};

Yaml loadManifest() {
  return YamlReader(readWholeFile(kSourceDir + "/examples/hello/winget-installer.yaml")).read();
}

SetupScript helloScript() { return SetupScript::load(kSourceDir + "/examples/hello/hello.mtw"); }

// The arguments after the program, as setup.exe sees them.
ParsedCommandLine parseLine(const std::string& line) {
  // Even an empty line splits into one argument, so stepping over the first is within range.
  std::vector<std::string> args = splitCommandLine(line);
  return parseCommandLine({args.begin() + 1, args.end()});
}

// The checks the unattended run makes against Hello's package: a line that parses but fails
// one of these still ends in 1639.
std::optional<CommandLineError> helloPackageError(const CommandLineOptions& o) {
  return checkAgainstPackage(o, SetupSettings::read(helloScript(), NoRegistry(), "C:\\"));
}

// Where winget keeps a downloaded installer, with the spaces that make quoting matter.
const char kInstaller[] = "\"C:\\Users\\Ann Example\\AppData\\Local\\Temp\\WinGet\\Tidewright.Hello.1.0.0\\Hello-setup.exe\"";
// Holds no quotes of its own: they have to come from the manifest's switch text. Without them the
// line would split at the space and the parser would refuse "Files" as not a switch.
const char kInstallPath[] = "C:\\Program Files (x86)\\Hello World";
const char kLogPath[] = "C:\\Users\\Ann Example\\AppData\\Local\\Temp\\WinGet\\Tidewright.Hello.1.0.0\\install.log";

// The switch text with winget's placeholder replaced; the placeholder must be there once.
std::string substituted(std::string value, const std::string& placeholder, const std::string& path) {
  // Works on its own copy, so the manifest's text keeps the placeholder.
  size_t at = value.find(placeholder);
  if (at == std::string::npos || value.find(placeholder, at + 1) != std::string::npos)
    throw std::runtime_error("\"" + value + "\" does not hold " + placeholder + " once");
  return value.replace(at, placeholder.size(), path);
}

// The values come from hello.mtw and are not repeated here, so a new version or publisher put into
// the script but not into the manifest fails.
TEST(WingetManifestTest, DescribesTheHelloPackage) {
  const Yaml manifest = loadManifest();
  const SetupScript script = helloScript();
  EXPECT_EQ(manifest.text("ManifestType"), "installer");
  EXPECT_EQ(manifest.text("InstallerType"), "exe");
  // The setup writes to HKEY_LOCAL_MACHINE and the Windows folder.
  EXPECT_EQ(manifest.text("Scope"), "machine");
  EXPECT_EQ(manifest.text("PackageVersion"), script.readString("General", "AppVersion", ""));
  // The entry in the list of installed programs is the key named after Appname.
  EXPECT_EQ(manifest.text("ProductCode"), script.readString("General", "Appname", ""));
  const Yaml& entries = manifest.at("AppsAndFeaturesEntries");
  // The kind and the count are asserted, not just expected, because the first item is taken right
  // after them.
  ASSERT_EQ(entries.kind, Yaml::Kind::Sequence);
  ASSERT_EQ(entries.items.size(), 1u);
  const Yaml& entry = entries.items[0];
  EXPECT_EQ(entry.text("ProductCode"), script.readString("General", "Appname", ""));
  // The displayed name is held to the script's UninstallString value, not to Appname, which is the
  // product code.
  EXPECT_EQ(entry.text("DisplayName"), script.readString("General", "UninstallString", ""));
  EXPECT_EQ(entry.text("DisplayVersion"), script.readString("General", "AppVersion", ""));
  EXPECT_EQ(entry.text("Publisher"), script.readString("General", "Publisher", ""));
}

// The path goes with the placeholder and is null without one. The check captures nothing, which
// suffices because the paths it compares with are constants of the namespace.
struct SwitchCase {
  const char* key;
  const char* placeholder;  // nullptr when the switch takes none
  const char* path;
  bool (*means)(const CommandLineOptions&);
};

// GoogleTest finds this by the argument's type and prints the key for a case; otherwise it would
// print the bytes of the struct.
void PrintTo(const SwitchCase& c, std::ostream* os) { *os << c.key; }

class WingetSwitchTest : public ::testing::TestWithParam<SwitchCase> {};

// Each switch text is tried alone behind the installer's path, so a fault shows under the name of
// its manifest key.
TEST_P(WingetSwitchTest, SetupTakesItWithTheMeaningWingetGivesIt) {
  const SwitchCase& c = GetParam();
  const Yaml manifest = loadManifest();
  const std::string& value = manifest.at("InstallerSwitches").text(c.key);
  std::string line = std::string(kInstaller) + " " + (c.placeholder ? substituted(value, c.placeholder, c.path) : value);
  ParsedCommandLine p = parseLine(line);
  ASSERT_FALSE(p.error) << line << ": " << p.error->message;
  EXPECT_TRUE(c.means(p.options)) << line;
}

// The install location, log and custom texts must leave the mode interactive, because they are
// also used where no mode is wanted. The silent mode with progress needs its message boxes
// answered as well, since /SILENT by itself still shows them.
INSTANTIATE_TEST_SUITE_P(
    Switches, WingetSwitchTest,
    ::testing::Values(
        // winget's silent mode must never wait for a person.
        SwitchCase{"Silent", nullptr, nullptr,
                   [](const CommandLineOptions& o) { return o.mode == SetupMode::VerySilent && o.answersMessageBoxes(); }},
        SwitchCase{"SilentWithProgress", nullptr, nullptr,
                   [](const CommandLineOptions& o) { return o.mode == SetupMode::Silent && o.answersMessageBoxes(); }},
        SwitchCase{"InstallLocation", "<INSTALLPATH>", kInstallPath,
                   [](const CommandLineOptions& o) { return o.dir == kInstallPath && o.mode == SetupMode::Interactive; }},
        SwitchCase{"Log", "<LOGPATH>", kLogPath,
                   [](const CommandLineOptions& o) { return o.logFile == kLogPath && o.mode == SetupMode::Interactive; }},
        // winget asks for the restart itself; the setup reports 3010 instead of restarting. Hello
        // asks for a user name, which winget has no placeholder for.
        SwitchCase{"Custom", nullptr, nullptr,
                   [](const CommandLineOptions& o) {
                     return o.noRestart && o.name && !o.name->empty() && o.mode == SetupMode::Interactive;
                   }}),
    [](const ::testing::TestParamInfo<SwitchCase>& c) { return std::string(c.param.key); });

// Parsing the texts together finds what the single cases cannot: a switch that stands in two of
// them is accepted alone but refused as given more than once in the joined line.
TEST(WingetManifestTest, TheWholeLinesWingetBuildsParse) {
  const Yaml manifest = loadManifest();
  const Yaml& switches = manifest.at("InstallerSwitches");
  const std::string common = " " + switches.text("Custom") + " " +
                             substituted(switches.text("Log"), "<LOGPATH>", kLogPath) + " " +
                             substituted(switches.text("InstallLocation"), "<INSTALLPATH>", kInstallPath);
  // An interactive install (winget --interactive) passes no mode switch: the manifest has none.
  EXPECT_FALSE(switches.find("Interactive"));
  // Each mode brings its own leading space, so the interactive line, which adds nothing, is the
  // installer and the common part alone.
  const std::pair<std::string, SetupMode> modes[] = {
      {" " + switches.text("Silent"), SetupMode::VerySilent},
      {" " + switches.text("SilentWithProgress"), SetupMode::Silent},
      {"", SetupMode::Interactive},
  };
  for (const auto& [mode, expected] : modes) {
    const std::string line = kInstaller + mode + common;
    ParsedCommandLine p = parseLine(line);
    ASSERT_FALSE(p.error) << line << ": " << p.error->message;
    // Parsing is not enough: the two silent lines also need the user name that Hello asks for, and
    // it has to come from the Custom text.
    std::optional<CommandLineError> e = helloPackageError(p.options);
    EXPECT_FALSE(e) << line << ": " << e->message;
    EXPECT_EQ(p.options.mode, expected) << line;
    EXPECT_EQ(p.options.dir, kInstallPath) << line;
    EXPECT_EQ(p.options.logFile, kLogPath) << line;
    EXPECT_TRUE(p.options.noRestart) << line;
  }
}

TEST(WingetManifestTest, ReturnCodesAreTheSetupsExitCodes) {
  // winget's return responses for the setup's exit codes; 1603 has no closer response than
  // winget's own report of a failed installer.
  const std::pair<const char*, ExitCode> responses[] = {
      {"cancelledByUser", ExitCode::Cancelled},
      {"installInProgress", ExitCode::AnotherSetupRunning},
      {"invalidParameter", ExitCode::BadCommandLine},
      {"rebootRequiredToFinish", ExitCode::RestartRequired},
      {"rebootInitiated", ExitCode::RestartStarted},
  };
  const Yaml manifest = loadManifest();
  const Yaml& codes = manifest.at("ExpectedReturnCodes");
  ASSERT_EQ(codes.kind, Yaml::Kind::Sequence);
  // First direction: an entry of the manifest must use a response from the table and carry the
  // matching number. Codes are compared as text, and quotes around them in the manifest make no
  // difference, as the reader has taken them off.
  for (const Yaml& item : codes.items) {
    const std::string& response = item.text("ReturnResponse");
    const std::string& code = item.text("InstallerReturnCode");
    bool known = false;
    for (const auto& [name, exitCode] : responses) {
      if (response != name) continue;
      known = true;
      EXPECT_EQ(code, std::to_string(exitCodeValue(exitCode))) << response;
    }
    EXPECT_TRUE(known) << code << " " << response << " is not an exit code of the setup";
  }
  // Second direction: the loop above would accept a manifest with entries missing, or with none,
  // so each response of the table is looked for as well.
  for (const auto& [name, exitCode] : responses) {
    bool listed = false;
    for (const Yaml& item : codes.items) listed = listed || item.text("ReturnResponse") == name;
    EXPECT_TRUE(listed) << exitCodeValue(exitCode) << " (" << name << ") is missing";
  }
}

// The manual's page on unattended installs.
std::vector<std::string> unattendedPage() {
  std::vector<std::string> out = textLines(readWholeFile(kSourceDir + "/docs/unattended.md"));
  if (out.empty()) throw std::runtime_error("docs/unattended.md is empty");
  return out;
}

TEST(UnattendedPageTest, ItsCommandLinesAreThoseOfThePrograms) {
  const SetupScript script = helloScript();
  const std::string setupName = script.readString("General", "Appname", "") + "-setup.exe";  // twpack's default
  // The loop judges only the lines it finds, so these flags fail the test if the page loses its
  // setup line, its uninstall line or its log header.
  bool setupSeen = false, uninstallSeen = false, headerSeen = false;
  for (const std::string& line : unattendedPage()) {
    // Four spaces mark a code line in Markdown. Other text indented that far is taken for one too
    // and fails as a line of neither program.
    if (line.rfind("    ", 0) != 0) continue;
    const std::string code = line.substr(4);
    const std::vector<std::string> args = splitCommandLine(code);
    // Tested before the program names, because the header of the log is shown as code but is not a
    // command line.
    if (code == kDeploymentLogHeader) {
      headerSeen = true;
    } else if (fileNameOf(args[0]) == setupName) {
      setupSeen = true;
      ParsedCommandLine p = parseLine(code);
      ASSERT_FALSE(p.error) << code << ": " << p.error->message;
      std::optional<CommandLineError> e = helloPackageError(p.options);
      EXPECT_FALSE(e) << code << ": " << e->message;
      // Parsing without an error does not make a line unattended: it must also run silently and
      // answer its message boxes by itself.
      EXPECT_TRUE(p.options.silent() && p.options.answersMessageBoxes()) << code;
    } else if (fileNameOf(args[0]) == kUninstallerFileName) {
      uninstallSeen = true;
      // Exactly the QuietUninstallString the setup registers for the folders the line names.
      ASSERT_EQ(args.size(), 3u) << code;
      EXPECT_EQ(fileNameOf(args[1]), script.readString("General", "UndoFileName", "")) << code;
      // The folders are taken from the line itself, so what is compared is the form: the quoting,
      // the order of the arguments and the /S at the end.
      EXPECT_EQ(code, uninstallCommandLine(folderOf(args[0]), folderOf(args[1]), fileNameOf(args[1])) + " /S");
    } else {
      ADD_FAILURE() << "a code line of neither program: " << code;
    }
  }
  EXPECT_TRUE(setupSeen);
  EXPECT_TRUE(uninstallSeen);
  EXPECT_TRUE(headerSeen);
}

TEST(UnattendedPageTest, ItsTablesNameEverySwitchAndExitCodeOfTheSetup) {
  std::string section, switchCells;
  for (const std::string& line : unattendedPage()) {
    // The page is joined with line breaks so that the search for an exit code can demand that its
    // row starts a line.
    section += line + "\n";
    // Keeps the first cell of a table row alone, so a switch that is merely mentioned in another
    // one's description does not count as listed.
    if (line.rfind("| `", 0) == 0) switchCells += line.substr(0, line.find(" | ", 2)) + "\n";
  }
  // The help text is the setup's own list of its switches ("/DIR=\"path\"\t...", "/?, /HELP\t...")
  // and of its exit codes ("1602\t...").
  int switches = 0, codes = 0;
  for (const std::string& line : textLines(commandLineHelpText())) {
    const std::string head = line.substr(0, line.find('\t'));
    // Without a tab the head is the whole line: a heading or plain text that lists neither a
    // switch nor a code.
    if (head.size() == line.size()) continue;
    if (head[0] == '/') {
      size_t start = 0;
      while (start < head.size()) {
        // One line may name several switches: "/?, /HELP" is checked as /? and then as /HELP. What
        // follows an equals sign is cut off, so /DIR="path" is looked up as /DIR.
        size_t end = head.find(", ", start);
        std::string name = head.substr(start, end == std::string::npos ? std::string::npos : end - start);
        name = name.substr(0, name.find('='));
        ++switches;
        // The table may show the bare name or the name with a value. The backtick in front and the
        // backtick or equals sign behind keep a longer switch from passing for a shorter one.
        EXPECT_TRUE(switchCells.find("`" + name + "`") != std::string::npos ||
                    switchCells.find("`" + name + "=") != std::string::npos)
            << name << " is not in the switch table";
        start = end == std::string::npos ? head.size() : end + 2;
      }
    } else {
      ++codes;
      // The code must fill the first cell of its row, so 0 is not satisfied by the end of 3010.
      EXPECT_NE(section.find("\n| " + head + " |"), std::string::npos) << head;
      // The log's last line names the code as the manual lists it.
      const std::string name = exitCodeName(static_cast<ExitCode>(std::stoi(head)));
      EXPECT_FALSE(name.empty()) << head;
      EXPECT_NE(section.find("`" + name + "`"), std::string::npos) << head << " " << name;
    }
  }
  // If the help text changed its layout, the loop could match nothing and pass; these counts
  // prevent that.
  EXPECT_GT(switches, 0);
  EXPECT_GT(codes, 0);
}

}  // namespace
}  // namespace tw
