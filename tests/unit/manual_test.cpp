// The author's manual (docs/) is held to the program: its key tables name exactly the keys
// `twpack check` knows, its example lines and scripts pass the check without a warning, and
// its language-line and path-variable tables name every line and token the program uses.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "install/uninstall_log_lines.h"
#include "script/language_lines.h"
#include "script/path_variables.h"
#include "script/script_check.h"
#include "script/setup_script.h"
#include "util/file_io.h"
#include "util/text.h"

namespace tw {
namespace {

const std::string kSourceDir = TW_SOURCE_DIR;

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> out;
  for (std::string_view line : splitLines(text)) out.emplace_back(line);
  return out;
}

std::vector<std::string> page(const std::string& name) { return linesOf(readWholeFile(kSourceDir + "/docs/" + name)); }

// The cells of a table row "| a | b |", trimmed; empty for any other line.
std::vector<std::string> cellsOf(const std::string& line) {
  std::vector<std::string> cells;
  if (line.size() < 2 || line[0] != '|') return cells;
  size_t start = 1;
  for (size_t bar = line.find('|', start); bar != std::string::npos; bar = line.find('|', start)) {
    std::string cell = line.substr(start, bar - start);
    while (!cell.empty() && cell.front() == ' ') cell.erase(0, 1);
    while (!cell.empty() && cell.back() == ' ') cell.pop_back();
    cells.push_back(cell);
    start = bar + 1;
  }
  return cells;
}

// "`text`" as text; empty when the cell is not one code span.
std::string codeOf(const std::string& cell) {
  if (cell.size() < 2 || cell.front() != '`' || cell.back() != '`') return "";
  std::string inner = cell.substr(1, cell.size() - 2);
  return inner.find('`') == std::string::npos ? inner : "";
}

// A row of a key table: the section of the heading above it ("General", "Reg<n>",
// "<component>"), the key, and its example line.
struct KeyRow {
  std::string section;
  std::string key;
  std::string defaultValue;  // the Default cell as written
  std::string example;
  int line;
};

std::vector<KeyRow> keyRows() {
  std::vector<KeyRow> rows;
  std::string section;
  int number = 0;
  for (const std::string& line : page("setup-script.md")) {
    ++number;
    if (line.rfind("#", 0) == 0) {
      // "### [General]", "### [Reg\<n\>]": a key table's section; any other heading ends it.
      size_t open = line.find(" ["), close = line.rfind(']');
      section = open != std::string::npos && close != std::string::npos && close > open
                    ? replaceAll(replaceAll(line.substr(open + 2, close - open - 2), "\\<", "<"), "\\>", ">")
                    : "";
      continue;
    }
    const std::vector<std::string> cells = cellsOf(line);
    if (section.empty() || cells.size() < 5 || cells[0] == "Key") continue;
    const std::string key = codeOf(cells[0]);
    if (key.empty()) continue;
    rows.push_back({section, key, cells[2], codeOf(cells.back()), number});
  }
  return rows;
}

std::string lowerPair(const std::string& section, const std::string& key) {
  return asciiLower(section) + "/" + asciiLower(key);
}

TEST(ManualTest, ItsKeyTablesNameExactlyTheKeysCheckKnows) {
  std::set<std::string> documented, known;
  for (const KeyRow& r : keyRows()) {
    EXPECT_TRUE(documented.insert(lowerPair(r.section, r.key)).second)
        << "setup-script.md:" << r.line << ": [" << r.section << "] " << r.key << " has two rows";
  }
  // `path` and `PATH` of a registry entry are one key, as every key ignores case.
  for (const KnownScriptKey& k : knownScriptKeys()) known.insert(lowerPair(k.section, k.key));
  ASSERT_GT(known.size(), 50u);
  for (const std::string& k : known) EXPECT_TRUE(documented.count(k)) << k << " is in no key table of setup-script.md";
  for (const std::string& k : documented) EXPECT_TRUE(known.count(k)) << k << " is documented but twpack check does not know it";
}

// Check's "Section/Key" -> value lines of a script.
std::map<std::string, std::string> settingsOf(const std::string& text) {
  std::map<std::string, std::string> out;
  for (const std::string& line : checkScript(SetupScript::parse(text)).lines) {
    const size_t eq = line.find('=');
    if (eq != std::string::npos && line.find('/') < eq) out[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return out;
}

// A default written out reads as the key left out does. Defaults that name another key or a
// folder of the user's machine are prose, and "none" marks keys setup does not read.
TEST(ManualTest, EveryWrittenOutDefaultReadsAsTheKeyLeftOut) {
  const std::map<std::string, std::string> absent = settingsOf("");
  int compared = 0;
  for (const KeyRow& r : keyRows()) {
    auto read = absent.find(r.section + "/" + r.key);
    if (read == absent.end()) continue;
    std::string value = r.defaultValue;
    if (value == "empty")
      value.clear();
    else if (value.find_first_of("` ") != std::string::npos)
      continue;
    ++compared;
    const auto written = settingsOf("[" + r.section + "]\r\n" + r.key + "=" + value + "\r\n");
    EXPECT_EQ(written.at(read->first), read->second)
        << "setup-script.md:" << r.line << ": " << r.key << "'s default " << r.defaultValue;
  }
  EXPECT_GT(compared, 40);
}

// The example product's script with one line set: the key's line in the section replaced, or
// the line added under the section's header.
std::string helloWith(const std::string& section, const std::string& line) {
  const std::string key = line.substr(0, line.find('='));
  std::vector<std::string> lines;
  // Hello names the default table; without that line either of the two language keys fits.
  for (const std::string& l : linesOf(readWholeFile(kSourceDir + "/examples/hello/hello.mtw")))
    if (!equalsIgnoreCase(l.substr(0, l.find('=')), "SetupLanguage")) lines.push_back(l);
  std::string current;
  size_t header = lines.size();
  bool done = false;
  for (size_t i = 0; i < lines.size() && !done; ++i) {
    const std::string& l = lines[i];
    if (l.size() >= 2 && l.front() == '[' && l.back() == ']') {
      current = l.substr(1, l.size() - 2);
      if (equalsIgnoreCase(current, section) && header == lines.size()) header = i;
    } else if (equalsIgnoreCase(current, section) && equalsIgnoreCase(l.substr(0, l.find('=')), key)) {
      lines[i] = line;
      done = true;
    }
  }
  if (!done) {
    if (header == lines.size()) {
      lines.push_back("[" + section + "]");
      header = lines.size() - 1;
    }
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(header) + 1, line);
  }
  std::string text;
  for (const std::string& l : lines) text += l + "\r\n";
  return text;
}

std::string describe(const CheckReport& report) {
  std::string out;
  for (const CheckWarning& w : report.warnings) out += "  line " + std::to_string(w.line) + ": " + w.text + "\n";
  return out;
}

TEST(ManualTest, EveryExampleLineOfTheKeyTablesPassesTheCheckInTheExampleScript) {
  // Where the rows' sections stand in the example product's script.
  const std::map<std::string, std::string> sectionInHello = {
      {"<component>", "Hello Program"}, {"Reg<n>", "Reg2"}, {"ini<n>", "ini1"}, {"env<n>", "env1"}, {"sm<n>", "sm1"}};
  const std::vector<KeyRow> rows = keyRows();
  ASSERT_FALSE(rows.empty());
  for (const KeyRow& r : rows) {
    SCOPED_TRACE("setup-script.md:" + std::to_string(r.line) + ": " + r.example);
    ASSERT_NE(r.example.find('='), std::string::npos) << "the row of " << r.key << " has no example line";
    const std::string exampleKey = r.example.substr(0, r.example.find('='));
    if (r.key == "C<n>")
      EXPECT_TRUE(exampleKey.size() > 1 && exampleKey[0] == 'C');
    else
      EXPECT_TRUE(equalsIgnoreCase(exampleKey, r.key)) << "the example sets " << exampleKey << ", not " << r.key;
    auto in = sectionInHello.find(r.section);
    const std::string section = in != sectionInHello.end() ? in->second : r.section;
    const CheckReport report = checkScript(SetupScript::parse(helloWith(section, r.example)));
    EXPECT_TRUE(report.warnings.empty()) << describe(report);
  }
}

TEST(ManualTest, EveryScriptOfTheManualPassesTheCheck) {
  int scripts = 0;
  for (const FolderEntry& file : listFolder(kSourceDir + "/docs")) {
    if (file.isFolder || file.name.size() < 3 || file.name.substr(file.name.size() - 3) != ".md") continue;
    std::string block;
    int number = 0, start = 0;
    bool inside = false;
    for (const std::string& line : page(file.name)) {
      ++number;
      if (!inside && line == "```ini") {
        inside = true;
        start = number;
        block.clear();
      } else if (inside && line == "```") {
        inside = false;
        ++scripts;
        const CheckReport report = checkScript(SetupScript::parse(block));
        EXPECT_TRUE(report.warnings.empty()) << file.name << ":" << start << ":\n" << describe(report);
      } else if (inside) {
        block += line + "\r\n";
      }
    }
    EXPECT_FALSE(inside) << file.name << ":" << start << ": a script block is not closed";
  }
  EXPECT_GT(scripts, 0);
}

TEST(ManualTest, TheLanguagePageDescribesEveryLineTheProgramUses) {
  std::set<int> described;
  for (const std::string& line : page("language-table.md")) {
    const std::vector<std::string> cells = cellsOf(line);
    if (cells.size() < 2 || cells[0].empty() || cells[0].find_first_not_of("0123456789") != std::string::npos) continue;
    EXPECT_TRUE(described.insert(std::stoi(cells[0])).second) << "line " << cells[0] << " has two rows";
    EXPECT_FALSE(cells[1].empty()) << "line " << cells[0] << " is not described";
  }
  std::set<int> used;
  for (size_t i = 0; i < kLanguageLinesUsedCount; ++i) used.insert(kLanguageLinesUsed[i].line);
  for (int n : used) EXPECT_TRUE(described.count(n)) << "language line " << n << " is used but not described";
  for (int n : described) EXPECT_TRUE(used.count(n)) << "language line " << n << " is described but not used";
}

TEST(ManualTest, ThePathVariablePageListsEveryToken) {
  std::vector<std::string> listed;
  for (const std::string& line : page("path-variables.md")) {
    const std::vector<std::string> cells = cellsOf(line);
    if (cells.size() >= 3 && codeOf(cells[0]).size() > 2 && codeOf(cells[0]).front() == '%') listed.push_back(codeOf(cells[0]));
  }
  // In the order they are filled in, which decides what a value holding a token becomes.
  EXPECT_EQ(listed, std::vector<std::string>(kPathVariableTokens.begin(), kPathVariableTokens.end()));
}

TEST(ManualTest, TheUninstallPagesRegistryLinesAreTheLogsOwn) {
  int shown = 0;
  for (const std::string& line : page("uninstall.md")) {
    const size_t at = line.find(kRegistryLinePrefix);
    if (at == std::string::npos || line.find_first_not_of(' ') != at) continue;
    const std::string logLine = line.substr(at);
    ++shown;
    if (auto key = parseRegistryKeyLine(logLine))
      EXPECT_EQ(formatRegistryKeyLine(*key), logLine);
    else if (auto value = parseRegistryValueLine(logLine))
      EXPECT_EQ(formatRegistryValueLine(*value), logLine);
    else
      ADD_FAILURE() << "not a line of the log: " << logLine;
  }
  EXPECT_EQ(shown, 2);
}

}  // namespace
}  // namespace tw
