/*
 * Turns the setup's arguments into a CommandLineOptions and at most one error, and later checks
 * those options against the package's settings. splitCommandLine cuts a raw line into arguments;
 * parseCommandLine looks the switches up in kSwitches, tests their form and then their value, and
 * stores the result. Parsing knows nothing of the package, so whether a component number, a name
 * or a setup type suits it is left to checkAgainstPackage. Bad input is reported through return
 * values, and showing it is up to the caller.
 */
#include "app/command_line.h"

#include <algorithm>
#include <cctype>
#include <climits>

#include "install/exit_codes.h"
#include "script/setup_languages.h"

namespace tw {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string trimBlanks(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && isBlank(s[b])) ++b;
  while (e > b && isBlank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

enum class Kind { Flag, Value };

// One row of the switch table. emptyAllowed matters for Value rows alone: a Flag is refused as
// soon as it has an equals sign, even with nothing after it.
struct SwitchInfo {
  const char* name;  // upper case, with the slash
  Kind kind;
  bool emptyAllowed;
};

// COMPANY may be left empty as the wizard's field may; an empty path, group, name or log is a
// mistake (an unset variable in a deployment script, most often).
const SwitchInfo kSwitches[] = {
    {"/SILENT", Kind::Flag, false},  {"/VERYSILENT", Kind::Flag, false}, {"/SUPPRESSMSGBOXES", Kind::Flag, false},
    {"/NOICONS", Kind::Flag, false}, {"/NORESTART", Kind::Flag, false},  {"/?", Kind::Flag, false},
    {"/HELP", Kind::Flag, false},    {"/DIR", Kind::Value, false},       {"/GROUP", Kind::Value, false},
    {"/NAME", Kind::Value, false},   {"/COMPANY", Kind::Value, true},    {"/LOG", Kind::Value, false},
    {"/TYPE", Kind::Value, false},   {"/COMPONENTS", Kind::Value, false}, {"/LANG", Kind::Value, false},
    {"/ALLOWDOWNGRADE", Kind::Flag, false},
};

// Compares exactly, so the caller must pass the name in upper case. The pointer leads into the
// static table and stays valid; nullptr means an unknown switch.
const SwitchInfo* findSwitch(const std::string& upperName) {
  for (const SwitchInfo& s : kSwitches)
    if (upperName == s.name) return &s;
  return nullptr;
}

CommandLineError makeError(const std::string& name, const std::string& text) { return {name, name + ": " + text}; }

// "1, 3,7" -> {1, 3, 7}; nullopt unless every item is a positive decimal number.
std::optional<std::vector<int>> parseNumberList(const std::string& value) {
  std::vector<int> out;
  size_t start = 0;
  while (true) {
    size_t comma = value.find(',', start);
    // Without a further comma the item runs to the end of the value. A comma at the very end
    // leaves start equal to the size, which substr accepts and answers with an empty string, so
    // "1," is refused below just as "1,,3" is.
    std::string item = trimBlanks(value.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (item.empty()) return std::nullopt;
    long long n = 0;
    for (char c : item) {
      if (c < '0' || c > '9') return std::nullopt;
      // Testing after each digit keeps n at or below INT_MAX before the next multiplication, so
      // the long long cannot overflow however many digits follow. With a 32-bit int, 2147483647
      // passes and 2147483648 is refused.
      n = n * 10 + (c - '0');
      if (n > INT_MAX) return std::nullopt;
    }
    // Components count from 1, so "0" and "000" are refused, while "007" gives 7.
    if (n == 0) return std::nullopt;
    // A repeated number is dropped quietly and the order of first mention is kept: "3,1,3" gives
    // {3, 1}.
    if (std::find(out.begin(), out.end(), static_cast<int>(n)) == out.end()) out.push_back(static_cast<int>(n));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return out;
}

}  // namespace

std::vector<std::string> splitCommandLine(const std::string& line) {
  std::vector<std::string> args;
  size_t i = 0;
  const size_t n = line.size();

  // The program: quotes only group, backslashes are literal.
  {
    // An empty line still yields one empty argument, so the result has an element 0 in every case.
    // For "C:\My App\setup.exe" /SILENT the quotes keep the blank inside the path, and the program
    // becomes C:\My App\setup.exe.
    std::string program;
    bool quoted = false;
    while (i < n && (quoted || !isBlank(line[i]))) {
      if (line[i] == '"')
        quoted = !quoted;
      else
        program += line[i];
      ++i;
    }
    args.push_back(program);
  }

  while (true) {
    while (i < n && isBlank(line[i])) ++i;
    if (i >= n) break;
    std::string arg;
    bool quoted = false;
    while (i < n) {
      char c = line[i];
      if (c == '\\') {
        // The whole run of backslashes is counted first, because its meaning depends on what
        // follows it. In "C:\App\\" the two before the quote become one and the quote closes the
        // part; in "C:\App\" the single one turns the quote into a literal character, so the
        // quoted part stays open and swallows the blanks and switches after it.
        size_t slashes = 0;
        while (i < n && line[i] == '\\') ++slashes, ++i;
        if (i < n && line[i] == '"') {
          arg.append(slashes / 2, '\\');
          if (slashes % 2 == 1) {
            arg += '"';
            ++i;
          }
          // An even count leaves the quote to the next round, where it opens or closes.
        } else {
          arg.append(slashes, '\\');
        }
        continue;
      }
      if (c == '"') {
        // A doubled quote inside a quoted part adds one quote and leaves the part open; outside
        // one, the same two characters open and close an empty part and add nothing.
        if (quoted && i + 1 < n && line[i + 1] == '"') {
          arg += '"';
          i += 2;
        } else {
          quoted = !quoted;
          ++i;
        }
        continue;
      }
      if (!quoted && isBlank(c)) break;
      arg += c;
      ++i;
    }
    args.push_back(arg);
  }
  return args;
}

ParsedCommandLine parseCommandLine(const std::vector<std::string>& arguments) {
  ParsedCommandLine result;
  CommandLineOptions& o = result.options;
  if (!arguments.empty() && arguments[0] == "/quit") {
    o.quit = true;
    return result;
  }
  // Upper-case names of the known switches met so far, so /dir and /DIR count as the same one. /?
  // and /HELP are separate names and may stand together.
  std::vector<std::string> seen;
  // Keeps the first error and lets the loop go on, since a /? or /HELP further along still has to
  // be found; it cancels the error at the end.
  auto fail = [&](CommandLineError e) {
    if (!result.error) result.error = std::move(e);
  };

  for (size_t index = 0; index < arguments.size(); ++index) {
    const std::string& arg = arguments[index];
    if (index == 0 && arg == "/debug") {
      o.debug = true;
      continue;
    }
    if (arg.empty()) continue;  // an empty variable in a deployment script adds nothing
    std::string lowered = lower(arg);
    if (lowered == "/quit" || lowered == "/debug") continue;  // the old words, spelt or placed otherwise
    if (arg[0] != '/') {
      fail(makeError(arg, "not a switch (a value with spaces needs quotes, as in /DIR=\"C:\\My App\")"));
      continue;
    }
    // The first equals sign divides name and value, so a value may hold more of them: /NAME=a=b
    // gives a=b. Without one, eq is npos and the name is the whole argument.
    size_t eq = arg.find('=');
    std::string name = upper(arg.substr(0, eq));
    const SwitchInfo* info = findSwitch(name);
    if (!info) {
      fail(makeError(arg.substr(0, eq), "unknown switch (/? lists the switches)"));
      continue;
    }
    if (std::find(seen.begin(), seen.end(), name) != seen.end()) {
      fail(makeError(name, "given more than once"));
      continue;
    }
    seen.push_back(name);

    if (info->kind == Kind::Flag) {
      if (eq != std::string::npos) {
        fail(makeError(name, "takes no value"));
        continue;
      }
      if (name == "/SILENT") {
        if (o.mode != SetupMode::VerySilent) o.mode = SetupMode::Silent;
      } else if (name == "/VERYSILENT") {
        o.mode = SetupMode::VerySilent;
      } else if (name == "/SUPPRESSMSGBOXES") {
        o.suppressMsgBoxes = true;
      } else if (name == "/NOICONS") {
        o.noIcons = true;
      } else if (name == "/NORESTART") {
        o.noRestart = true;
      } else if (name == "/ALLOWDOWNGRADE") {
        o.allowDowngrade = true;
      } else {
        // Left for /? and /HELP. A new Flag row in kSwitches without a branch of its own above
        // would end up here and show the help.
        o.help = true;
      }
      continue;
    }

    if (eq == std::string::npos) {
      fail(makeError(name, "needs a value, as in " + name + "=\"...\""));
      continue;
    }
    std::string value = arg.substr(eq + 1);
    if (value.empty() && !info->emptyAllowed) {
      fail(makeError(name, "the value is empty"));
      continue;
    }
    if (name == "/DIR" || name == "/LOG") {
      // A path never holds a quote; one here is nearly always "C:\Folder\" whose backslash
      // escaped the closing quote and swallowed the rest of the line.
      if (value.find('"') != std::string::npos) {
        fail(makeError(name, "a path cannot contain a double quote (leave out a backslash before the closing quote)"));
        continue;
      }
      (name == "/DIR" ? o.dir : o.logFile) = value;
    } else if (name == "/GROUP") {
      o.group = value;
    } else if (name == "/NAME") {
      o.name = value;
    } else if (name == "/COMPANY") {
      o.company = value;
    } else if (name == "/LANG") {
      const LanguageInfo* language = findLanguageCode(value);
      if (!language) {
        fail(makeError(name, "\"" + value + "\" is not a language code (" + languageCodeList() + ")"));
        continue;
      }
      o.language = language->code;
    } else if (name == "/TYPE") {
      std::string t = lower(value);
      if (t == "typical") {
        o.type = SetupTypeChoice::Typical;
      } else if (t == "minimal") {
        o.type = SetupTypeChoice::Minimal;
      } else if (t == "custom") {
        o.type = SetupTypeChoice::Custom;
      } else {
        fail(makeError(name, "\"" + value + "\" is not a setup type (typical, minimal or custom)"));
      }
    } else {  // /COMPONENTS
      std::optional<std::vector<int>> list = parseNumberList(value);
      if (!list) {
        fail(makeError(name, "\"" + value + "\" is not a comma-separated list of component numbers from 1"));
        continue;
      }
      o.components = *list;
      o.componentsGiven = true;
    }
  }
  if (o.help) result.error.reset();
  return result;
}

std::optional<CommandLineError> checkComponentNumbers(const CommandLineOptions& options, size_t componentCount) {
  // The parser has already refused zero and negative numbers, so testing the upper limit is enough
  // and the cast to size_t cannot change a value.
  for (int n : options.components) {
    if (static_cast<size_t>(n) > componentCount) {
      std::string range = componentCount == 0 ? std::string("this setup has no components")
                                              : "this setup has components 1 to " + std::to_string(componentCount);
      return makeError("/COMPONENTS", "there is no component " + std::to_string(n) + "; " + range);
    }
  }
  return std::nullopt;
}

std::optional<CommandLineError> checkRequiredName(const CommandLineOptions& options, bool nameRequired) {
  if (nameRequired && options.silent() && (!options.name || options.name->empty()))
    return makeError("/NAME", "this setup needs a user name, and a silent setup cannot ask for one");
  return std::nullopt;
}

std::optional<CommandLineError> checkRequiredCompany(const CommandLineOptions& options, bool companyRequired) {
  if (companyRequired && options.silent() && (!options.company || options.company->empty()))
    return makeError("/COMPANY", "this setup needs a company name, and a silent setup cannot ask for one");
  return std::nullopt;
}

std::optional<CommandLineError> checkSetupType(const CommandLineOptions& options, bool customSupported) {
  // Tested before chosenSetupType is used, because that lets /TYPE win and would hide the clash.
  // /TYPE=minimal with /COMPONENTS=2 fails here; /TYPE=custom with it goes on to the next test.
  if (options.componentsGiven && options.type && *options.type != SetupTypeChoice::Custom)
    return makeError("/COMPONENTS", "chooses components, which only the custom setup type does (give /TYPE=custom or leave /TYPE out)");
  // Without /TYPE the custom type can come from /COMPONENTS alone, so the error names the switch
  // that was really given.
  if (chosenSetupType(options) == SetupTypeChoice::Custom && !customSupported)
    return makeError(options.type ? "/TYPE" : "/COMPONENTS",
                     "this setup offers no custom setup type; it always installs all of its components");
  return std::nullopt;
}

std::optional<CommandLineError> checkAgainstPackage(const CommandLineOptions& options, const SetupSettings& settings) {
  // The wizard asks for a field only on its user page, and only a field not marked optional
  // must be filled.
  const UserdataSettings& u = settings.Userdata;
  // All four checks run while the list is built, before the loop starts, so none may rely on an
  // earlier one having passed. Their order in the list decides which error is returned.
  for (std::optional<CommandLineError> e :
       {checkSetupType(options, settings.Files.CustomSupported),
        checkComponentNumbers(options, settings.components.items.size()),
        checkRequiredName(options, u.Show && !u.NameOpt), checkRequiredCompany(options, u.Show && !u.CompanyOpt)}) {
    if (e) return e;
  }
  return std::nullopt;
}

SetupTypeChoice chosenSetupType(const CommandLineOptions& options) {
  if (options.type) return *options.type;
  return options.componentsGiven ? SetupTypeChoice::Custom : SetupTypeChoice::Typical;
}

std::string commandLineHelpText() {
  // The numbers come from ExitCode itself, so the text follows a change of the values. The
  // switches are not read from kSwitches and have to be kept in step with it by hand.
  auto code = [](ExitCode c) { return std::to_string(exitCodeValue(c)); };
  std::string t;
  t += "Setup switches (any order, names in any case; quote values with spaces):\r\n";
  t += "\r\n";
  t += "/SILENT\tno wizard: the progress window only, questions answered\r\n";
  t += "/VERYSILENT\tno window at all\r\n";
  t += "/SUPPRESSMSGBOXES\twith /SILENT, messages are answered instead of shown\r\n";
  t += "/DIR=\"path\"\tthe destination folder\r\n";
  t += "/GROUP=\"name\"\tthe start-menu group\r\n";
  t += "/NOICONS\tno shortcuts\r\n";
  t += "/TYPE=typical|minimal|custom\tthe setup type\r\n";
  t += "/COMPONENTS=\"1,3\"\tthe components by number (required ones are always installed)\r\n";
  t += "/NAME=\"name\"\tthe user name\r\n";
  t += "/COMPANY=\"name\"\tthe company\r\n";
  t += "/NORESTART\tnever restart, even when a file in use needs it\r\n";
  t += "/ALLOWDOWNGRADE\tinstall over a later version of the program\r\n";
  t += "/LOG=\"file\"\ta tab-separated log of every step\r\n";
  t += "/LANG=code\tthe language of the setup's texts (en, de, fr, ...), one the package carries\r\n";
  t += "/?, /HELP\tthis text\r\n";
  t += "\r\n";
  t += "Exit codes:\r\n";
  t += code(ExitCode::Installed) + "\tinstalled\r\n";
  t += code(ExitCode::Cancelled) + "\tcancelled by the user\r\n";
  t += code(ExitCode::FatalError) + "\ta fatal error (see the log)\r\n";
  t += code(ExitCode::AnotherSetupRunning) + "\tanother setup is running\r\n";
  t += code(ExitCode::BadCommandLine) + "\tinvalid command line\r\n";
  t += code(ExitCode::RestartStarted) + "\tinstalled; the restart was started\r\n";
  t += code(ExitCode::RestartRequired) + "\tinstalled; a restart completes it\r\n";
  return t;
}

}  // namespace tw
