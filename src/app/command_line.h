// The switches of setup.exe for unattended installs, parsed from its arguments.
//
// Two words keep their old meaning and form: "/quit" as the first argument, exactly so, ends
// the program at once (whatever follows is not looked at), and "/debug" as the first argument,
// exactly so, turns on the debug mode. Either word in another spelling or position is passed
// over, as before, so "/QUIT" is still an ordinary start.
//
// Every other argument must be one of the switches below, in any order, names in any case:
//   /SILENT  /VERYSILENT  /SUPPRESSMSGBOXES  /NOICONS  /NORESTART  /ALLOWDOWNGRADE  /?  /HELP
//                                                                             (no value)
//   /DIR=path  /GROUP=name  /NAME=name  /COMPANY=name  /LOG=file               (a value)
//   /TYPE=typical|minimal|custom  /COMPONENTS=1,3  /LANG=code (a language code: en, de, ...)
// Values may be quoted ("/DIR=C:\My App" or /DIR="C:\My App"); the quotes are removed when the
// command line is split into arguments. Anything else (an unknown switch, a word that is not a
// switch, a switch given twice, a missing or bad value) is an error naming the switch.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "script/setup_settings.h"

namespace tw {

// Splits a Windows command line into arguments by the rules of the Microsoft C runtime: the
// first argument (the program) runs to the next space or tab outside quotes and takes
// backslashes literally; in the others, 2n backslashes before a quote give n backslashes and the
// quote opens or closes a quoted part, 2n+1 give n backslashes and a literal quote, backslashes
// before anything else stay as they are, and "" inside a quoted part gives one literal quote.
std::vector<std::string> splitCommandLine(const std::string& commandLine);

enum class SetupMode { Interactive, Silent, VerySilent };
enum class SetupTypeChoice { Typical, Minimal, Custom };

struct CommandLineError {
  std::string switchName;  // "/TYPE", or the argument as given when it is not a known switch
  std::string message;     // a whole sentence that starts with the switch
};

struct CommandLineOptions {
  bool quit = false;   // "/quit" first: end at once
  bool debug = false;  // "/debug" first
  bool help = false;   // /? or /HELP
  SetupMode mode = SetupMode::Interactive;  // /VERYSILENT wins over /SILENT
  bool suppressMsgBoxes = false;
  std::optional<std::string> dir;
  std::optional<std::string> group;
  bool noIcons = false;
  std::optional<SetupTypeChoice> type;
  std::vector<int> components;  // as given, duplicates dropped; empty when not given
  bool componentsGiven = false;
  std::optional<std::string> name;
  std::optional<std::string> company;
  bool noRestart = false;
  bool allowDowngrade = false;  // an earlier version goes over a later one
  std::optional<std::string> logFile;
  std::optional<std::string> language;  // /LANG, lower case; whether the package has it is checked later

  bool silent() const { return mode != SetupMode::Interactive; }
  // No window at all in /VERYSILENT; in /SILENT only with /SUPPRESSMSGBOXES.
  bool answersMessageBoxes() const {
    return mode == SetupMode::VerySilent || (mode == SetupMode::Silent && suppressMsgBoxes);
  }
};

struct ParsedCommandLine {
  CommandLineOptions options;
  std::optional<CommandLineError> error;  // the first error; with /? or /HELP there is none
};

// The arguments without the program itself (argv[1] onwards).
ParsedCommandLine parseCommandLine(const std::vector<std::string>& arguments);

// Checks that would need the package: each /COMPONENTS number names one of componentCount
// components (numbered from 1); /VERYSILENT has a /NAME when the package asks for one.
std::optional<CommandLineError> checkComponentNumbers(const CommandLineOptions& options, size_t componentCount);
std::optional<CommandLineError> checkRequiredName(const CommandLineOptions& options, bool nameRequired);
std::optional<CommandLineError> checkRequiredCompany(const CommandLineOptions& options, bool companyRequired);
// /TYPE=custom, or /COMPONENTS (which chooses as the custom type does), where the package offers
// no custom type; /COMPONENTS beside another /TYPE.
std::optional<CommandLineError> checkSetupType(const CommandLineOptions& options, bool customSupported);
// The setup type the switches choose: /COMPONENTS alone means custom; Typical by default.
SetupTypeChoice chosenSetupType(const CommandLineOptions& options);

// Every check above against the package's settings, the first that fails.
std::optional<CommandLineError> checkAgainstPackage(const CommandLineOptions& options, const SetupSettings& settings);

// The text /? and /HELP show: the switches and the exit codes, lines ending in "\r\n".
std::string commandLineHelpText();

}  // namespace tw
