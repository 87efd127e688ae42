/*
 * Parses the arguments, loads the setup script and, when one is given, a language table, then
 * prints what the checkers report. Settings are printed first and warnings after them, and print()
 * counts the warnings for the exit status: 0 for none, 1 for at least one, 2 for bad usage or an
 * input that cannot be read. The language table is loaded before any printing, so an unreadable
 * one yields an error and no partial report.
 */
#include <cstdio>
#include <string>
#include <vector>

#include "command.h"
#include "script/language_table.h"
#include "script/script_check.h"
#include "script/setup_script.h"
#include "util/file_io.h"

namespace tw::twpack {
namespace {

int runCheck(const std::vector<std::string>& args);
const Command kCheck{"check", "check SCRIPT [--language FILE]",
                     "prints every setting of a setup script as setup reads it, then warnings", runCheck};
const CommandRegistration kRegistered(kCheck);

void print(const CheckReport& report, const std::string& file, int& warnings) {
  for (const std::string& line : report.lines) std::printf("%s\n", line.c_str());
  for (const CheckWarning& w : report.warnings) {
    std::printf("%s:%d: warning: %s\n", file.c_str(), w.line, w.text.c_str());
    ++warnings;
  }
}

int runCheck(const std::vector<std::string>& args) {
  if (wantsHelp(kCheck, args)) return 0;
  std::string scriptPath, languagePath;
  for (size_t i = 0; i < args.size(); ++i) {
    // A trailing --language with no value fails this test and, because it starts with '-', the
    // next one too, so it ends in the usage error.
    if (args[i] == "--language" && i + 1 < args.size()) {
      languagePath = args[++i];
    } else if (scriptPath.empty() && !args[i].empty() && args[i][0] != '-') {
      scriptPath = args[i];
    } else {
      printError("usage: twpack " + std::string(kCheck.usage));
      return 2;
    }
  }
  if (scriptPath.empty()) {
    printError("usage: twpack " + std::string(kCheck.usage));
    return 2;
  }
  SetupScript script;
  try {
    script = SetupScript::load(scriptPath);
  } catch (const IoError& e) {
    printError("cannot read the script " + scriptPath + (e.kind() == IoErrorKind::NotFound ? ": no such file" : ""));
    return 2;
  }
  LanguageTable table;
  if (!languagePath.empty()) {
    uint16_t result = LoadLanguageTable(languagePath, table);
    if (result != kLanguageLoaded) {
      printError("cannot read the language file " + languagePath + " (" +
                 (result == kLanguageFileMissing ? "no such file" : "cannot be opened or read") + ", code " +
                 std::to_string(result) + ")");
      return 2;
    }
  }
  int warnings = 0;
  CheckReport scriptReport = checkScript(script);
  if (languagePath.empty()) {
    print(scriptReport, scriptPath, warnings);
  } else {
    CheckReport languageReport = checkLanguage(table);
    // The lines of both reports come first; clearing them afterwards leaves print() only the
    // warnings, each paired with the file it belongs to.
    for (const std::string& line : scriptReport.lines) std::printf("%s\n", line.c_str());
    for (const std::string& line : languageReport.lines) std::printf("%s\n", line.c_str());
    scriptReport.lines.clear();
    languageReport.lines.clear();
    print(scriptReport, scriptPath, warnings);
    print(languageReport, languagePath, warnings);
  }
  return warnings > 0 ? 1 : 0;
}

}  // namespace
}  // namespace tw::twpack
