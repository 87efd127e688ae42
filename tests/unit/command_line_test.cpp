/*
 * Checks the setup's command line in three stages: a raw line is split into arguments, the
 * arguments after the program name are parsed into options or one error, and the options are then
 * checked against what a package offers. The tables at the top run row by row through a single
 * test body for splitting, one for accepted arguments and one for refused ones. The later tests
 * hand the parser a ready list, except the one that goes the whole way from a line. The package
 * checks return an optional error, so a filled result means the options were refused.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tw {
namespace {

using Args = std::vector<std::string>;

// The expected list starts with the program name, so even an empty line yields one entry, the
// empty string.
struct SplitCase {
  const char* line;
  Args expected;
};

class SplitCommandLineTest : public ::testing::TestWithParam<SplitCase> {};

// Comparing the whole lists catches an extra or missing argument as well as wrong text. The line
// is printed because this suite has no name generator and its cases are merely numbered.
TEST_P(SplitCommandLineTest, SplitsAsTheCRuntime) {
  EXPECT_EQ(splitCommandLine(GetParam().line), GetParam().expected) << GetParam().line;
}

// C++ escaping comes off first: "s a\\\\\"b c\"" is the line s a\\"b c", where the pair of
// backslashes becomes one and the quote opens a quoted stretch, giving a\b c. Backslashes with no
// quote after them stay as they are. Quotes may open in the middle of an argument, so d"e f"g is
// one argument, de fg. In a"b"" c d the doubled quote gives a literal one and leaves the stretch
// open, so the rest of the line, spaces included, belongs to the same argument.
INSTANTIATE_TEST_SUITE_P(
    Cases, SplitCommandLineTest,
    ::testing::Values(
        SplitCase{"setup.exe", {"setup.exe"}},
        SplitCase{"", {""}},
        SplitCase{"\"C:\\Program Files\\setup.exe\" /SILENT", {"C:\\Program Files\\setup.exe", "/SILENT"}},
        // The program name takes backslashes literally, even before a quote.
        SplitCase{"\"C:\\a b\\\" x", {"C:\\a b\\", "x"}},
        SplitCase{"s  a \t b\t", {"s", "a", "b"}},
        SplitCase{"s /DIR=\"C:\\My App\" /LOG=x", {"s", "/DIR=C:\\My App", "/LOG=x"}},
        SplitCase{"s \"/DIR=C:\\My App\"", {"s", "/DIR=C:\\My App"}},
        SplitCase{"s a\\\\b c\\d", {"s", "a\\\\b", "c\\d"}},
        SplitCase{"s a\\\"b", {"s", "a\"b"}},           // 1 backslash + quote: a literal quote
        SplitCase{"s a\\\\\"b c\"", {"s", "a\\b c"}},    // 2 backslashes + quote: one, and the quote opens
        SplitCase{"s a\\\\\\\"b", {"s", "a\\\"b"}},      // 3: one backslash and a literal quote
        SplitCase{"s \"C:\\x\\\\\" y", {"s", "C:\\x\\", "y"}},
        // The classic slip: a trailing backslash escapes the closing quote.
        SplitCase{"s /DIR=\"C:\\x\\\" /SILENT", {"s", "/DIR=C:\\x\" /SILENT"}},
        SplitCase{"s \"a\"\"b\"", {"s", "a\"b"}},        // "" inside quotes: a literal quote
        SplitCase{"s \"\" x", {"s", "", "x"}},
        SplitCase{"s a\"b\"\" c d", {"s", "ab\" c d"}},
        SplitCase{"s a\\\\\\b d\"e f\"g h", {"s", "a\\\\\\b", "de fg", "h"}},
        SplitCase{"s \"open", {"s", "open"}}));

// The label becomes part of the test's name, so it has to be unique in the table and made of
// letters and digits. The check is a plain function pointer, which a lambda converts to only if it
// captures nothing.
struct ParseCase {
  const char* label;
  Args args;
  // What the case checks, on the parsed options.
  bool (*check)(const CommandLineOptions&);
};

class ParseCommandLineTest : public ::testing::TestWithParam<ParseCase> {};

// A refused list stops here with its message, so the option check runs on parsed options alone.
// The message is read only when the assertion fails, which is when there is an error to read it
// from.
TEST_P(ParseCommandLineTest, Parses) {
  ParsedCommandLine p = parseCommandLine(GetParam().args);
  ASSERT_FALSE(p.error) << p.error->message;
  EXPECT_TRUE(GetParam().check(p.options));
}

// Switch names match in any case, but /quit and /debug count only in lower case and as the first
// argument; elsewhere they are passed over without an error. A leading /quit also ends the
// parsing, which is why /BOGUS after it is not reported. /VERYSILENT beats /SILENT whichever comes
// first, and a request for help beats an unknown switch before it.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseCommandLineTest,
    ::testing::Values(
        ParseCase{"Nothing", {},
                  [](const CommandLineOptions& o) {
                    // The defaults that the other rows build on. Whether components were given has
                    // its own flag, separate from the list itself.
                    return o.mode == SetupMode::Interactive && !o.quit && !o.debug && !o.help && !o.dir &&
                           !o.componentsGiven && !o.answersMessageBoxes();
                  }},
        ParseCase{"QuitFirstEndsWhateverFollows", {"/quit", "/BOGUS", "x"},
                  [](const CommandLineOptions& o) { return o.quit && o.mode == SetupMode::Interactive; }},
        ParseCase{"QuitInCapitalsIsAnOrdinaryStart", {"/QUIT"},
                  [](const CommandLineOptions& o) { return !o.quit; }},
        ParseCase{"QuitNotFirstIsPassedOver", {"/SILENT", "/quit"},
                  [](const CommandLineOptions& o) { return !o.quit && o.mode == SetupMode::Silent; }},
        ParseCase{"DebugFirstAndSwitches", {"/debug", "/silent"},
                  [](const CommandLineOptions& o) { return o.debug && o.mode == SetupMode::Silent; }},
        ParseCase{"DebugOtherwiseIsPassedOver", {"/Debug", "/SILENT", "/debug"},
                  [](const CommandLineOptions& o) { return !o.debug && o.mode == SetupMode::Silent; }},
        ParseCase{"VerySilentWinsInEitherOrder", {"/VerySilent", "/SILENT"},
                  [](const CommandLineOptions& o) { return o.mode == SetupMode::VerySilent && o.answersMessageBoxes(); }},
        ParseCase{"SilentAfterVerySilent", {"/SILENT", "/VERYSILENT"},
                  [](const CommandLineOptions& o) { return o.mode == SetupMode::VerySilent; }},
        ParseCase{"SilentShowsMessagesUnlessSuppressed", {"/SILENT"},
                  [](const CommandLineOptions& o) { return o.silent() && !o.answersMessageBoxes(); }},
        ParseCase{"SuppressedInSilent", {"/suppressmsgboxes", "/silent"},
                  [](const CommandLineOptions& o) { return o.suppressMsgBoxes && o.answersMessageBoxes(); }},
        ParseCase{"AllValues",
                  {"/DIR=C:\\My App", "/group=My Group", "/NoIcons", "/TYPE=Custom", "/COMPONENTS= 3, 1,3 ",
                   "/NAME=Ann Example", "/COMPANY=", "/NORESTART", "/LOG=C:\\logs\\setup.log", "/AllowDowngrade"},
                  [](const CommandLineOptions& o) {
                    // The component list " 3, 1,3 " becomes {3, 1}: spaces are dropped, a repeated
                    // number counts once, and the order given is kept, not sorted. An empty
                    // /COMPANY= is accepted here, while an empty /NAME= is refused in the error
                    // table below.
                    return o.dir == "C:\\My App" && o.group == "My Group" && o.noIcons &&
                           o.type == SetupTypeChoice::Custom && o.componentsGiven &&
                           o.components == std::vector<int>{3, 1} && o.name == "Ann Example" && o.company == "" &&
                           o.noRestart && o.logFile == "C:\\logs\\setup.log" && o.allowDowngrade;
                  }},
        ParseCase{"NoDowngradeUnlessAsked", {"/VERYSILENT"},
                  [](const CommandLineOptions& o) { return !o.allowDowngrade; }},
        ParseCase{"ValueKeepsItsCaseAndEquals", {"/NAME=A=b C"},
                  [](const CommandLineOptions& o) { return o.name == "A=b C"; }},
        ParseCase{"Typical", {"/TYPE=typical"},
                  [](const CommandLineOptions& o) { return o.type == SetupTypeChoice::Typical; }},
        ParseCase{"Minimal", {"/type=MINIMAL"},
                  [](const CommandLineOptions& o) { return o.type == SetupTypeChoice::Minimal; }},
        ParseCase{"EmptyArgumentsAddNothing", {"", "/SILENT", ""},
                  [](const CommandLineOptions& o) { return o.mode == SetupMode::Silent; }},
        ParseCase{"HelpWinsOverErrors", {"/BOGUS", "/?"}, [](const CommandLineOptions& o) { return o.help; }},
        ParseCase{"HelpWord", {"/help"}, [](const CommandLineOptions& o) { return o.help; }},
        ParseCase{"NoLanguage", {"/SILENT"}, [](const CommandLineOptions& o) { return !o.language; }},
        ParseCase{"LanguageInAnyCase", {"/lang=DE"}, [](const CommandLineOptions& o) { return o.language == "de"; }},
        ParseCase{"LanguageWithRegion", {"/LANG=pt-BR"},
                  [](const CommandLineOptions& o) { return o.language == "pt-br"; }}),
    [](const ::testing::TestParamInfo<ParseCase>& c) { return std::string(c.param.label); });

// For a known switch the reported name is the capital spelling, so a repeated /dir=b is reported
// as /DIR. Something that is no switch is reported as the whole argument. The message part is a
// fragment, which leaves the rest of the wording free to change.
struct ErrorCase {
  const char* label;
  Args args;
  const char* switchName;
  const char* messagePart;
};

class CommandLineErrorTest : public ::testing::TestWithParam<ErrorCase> {};

// Searching backwards from position 0 can match only at the start, so the message has to begin
// with the switch name, not just contain it.
TEST_P(CommandLineErrorTest, NamesTheSwitch) {
  ParsedCommandLine p = parseCommandLine(GetParam().args);
  ASSERT_TRUE(p.error);
  EXPECT_EQ(p.error->switchName, GetParam().switchName);
  EXPECT_EQ(p.error->message.rfind(GetParam().switchName, 0), 0u) << p.error->message;
  EXPECT_NE(p.error->message.find(GetParam().messagePart), std::string::npos) << p.error->message;
}

// Apart from help, the first error decides: /TYPE=x is reported although /BOGUS follows. A folder
// with a space and no quotes arrives as two arguments, and its second half is caught as not a
// switch. The argument with a double quote in it is just what the splitter makes of a trailing
// backslash before the closing quote. 99999999999 is beyond a 32-bit int and has to be refused,
// not wrapped to some other number.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineErrorTest,
    ::testing::Values(
        ErrorCase{"Unknown", {"/SILENT", "/FAST"}, "/FAST", "unknown switch"},
        ErrorCase{"UnknownWithValue", {"/D=C:\\x"}, "/D", "unknown switch"},
        ErrorCase{"NotASwitch", {"/DIR=C:\\Program", "Files\\App"}, "Files\\App", "not a switch"},
        ErrorCase{"Dashes", {"-SILENT"}, "-SILENT", "not a switch"},
        ErrorCase{"FlagWithValue", {"/SILENT=1"}, "/SILENT", "takes no value"},
        ErrorCase{"MissingValue", {"/DIR"}, "/DIR", "needs a value"},
        ErrorCase{"EmptyValue", {"/LOG="}, "/LOG", "empty"},
        ErrorCase{"EmptyName", {"/NAME="}, "/NAME", "empty"},
        ErrorCase{"Twice", {"/DIR=a", "/dir=b"}, "/DIR", "more than once"},
        ErrorCase{"BadType", {"/TYPE=full"}, "/TYPE", "\"full\" is not a setup type"},
        ErrorCase{"ZeroComponent", {"/COMPONENTS=0,2"}, "/COMPONENTS", "list"},
        ErrorCase{"NegativeComponent", {"/COMPONENTS=-1"}, "/COMPONENTS", "list"},
        ErrorCase{"TrailingComma", {"/COMPONENTS=1,"}, "/COMPONENTS", "list"},
        ErrorCase{"WordComponent", {"/COMPONENTS=1,two"}, "/COMPONENTS", "list"},
        ErrorCase{"HugeComponent", {"/COMPONENTS=99999999999"}, "/COMPONENTS", "list"},
        ErrorCase{"EmptyComponents", {"/COMPONENTS="}, "/COMPONENTS", "empty"},
        ErrorCase{"EscapedClosingQuote", {"/DIR=C:\\x\" /SILENT"}, "/DIR", "double quote"},
        ErrorCase{"FirstErrorWins", {"/TYPE=x", "/BOGUS"}, "/TYPE", "setup type"},
        ErrorCase{"UnknownLanguage", {"/LANG=xx"}, "/LANG", "\"xx\" is not a language code (en, de,"},
        ErrorCase{"LanguageName", {"/LANG=German"}, "/LANG", "not a language code"},
        ErrorCase{"EmptyLanguage", {"/LANG="}, "/LANG", "empty"},
        ErrorCase{"LanguageTwice", {"/LANG=de", "/LANG=en"}, "/LANG", "more than once"}),
    [](const ::testing::TestParamInfo<ErrorCase>& c) { return std::string(c.param.label); });

TEST(CommandLineTest, TheWholeRoadFromTheLine) {
  std::vector<std::string> args = splitCommandLine("setup.exe /VERYSILENT /DIR=\"C:\\Program Files\\Hello\" /LOG=\"C:\\t\\a b.log\"");
  // The splitter returns the program name first and the parser does not expect it: an argument
  // without a leading slash is refused as not a switch.
  ParsedCommandLine p = parseCommandLine({args.begin() + 1, args.end()});
  ASSERT_FALSE(p.error);
  EXPECT_EQ(p.options.mode, SetupMode::VerySilent);
  EXPECT_EQ(p.options.dir, "C:\\Program Files\\Hello");
  EXPECT_EQ(p.options.logFile, "C:\\t\\a b.log");
}

// The parser cannot know how many components a package has, so the upper limit is a check of its
// own. Numbers start at 1: the list 1,3 fits three components, fails with two, and fails with
// none, whereas options without a list pass even then.
TEST(CommandLineTest, ComponentNumbersAreCheckedAgainstTheCount) {
  CommandLineOptions o = parseCommandLine({"/COMPONENTS=1,3"}).options;
  EXPECT_FALSE(checkComponentNumbers(o, 3));
  std::optional<CommandLineError> e = checkComponentNumbers(o, 2);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->switchName, "/COMPONENTS");
  EXPECT_NE(e->message.find("no component 3"), std::string::npos) << e->message;
  EXPECT_NE(e->message.find("1 to 2"), std::string::npos) << e->message;
  EXPECT_TRUE(checkComponentNumbers(o, 0));
  EXPECT_FALSE(checkComponentNumbers(CommandLineOptions{}, 0));
}

TEST(CommandLineTest, ASilentSetupNeedsTheNameThePackageAsksFor) {
  struct Case {
    Args args;
    bool nameRequired;
    bool error;
  } cases[] = {
      {{"/VERYSILENT"}, true, true},           {{"/SILENT"}, true, true},
      {{"/VERYSILENT", "/NAME=Ann"}, true, false}, {{"/VERYSILENT"}, false, false},
      {{}, true, false},  // the wizard asks
  };
  // A silent run has nobody to ask, so a missing name is an error there, while the same gap in an
  // interactive run is accepted. The row without arguments needs its own label, as there is no
  // first argument to print.
  for (const Case& c : cases) {
    std::optional<CommandLineError> e = checkRequiredName(parseCommandLine(c.args).options, c.nameRequired);
    EXPECT_EQ(e.has_value(), c.error) << (c.args.empty() ? "(none)" : c.args[0]) << " " << c.nameRequired;
    if (e) {
      EXPECT_EQ(e->switchName, "/NAME");
    }
  }
}

TEST(CommandLineTest, ASilentSetupNeedsTheCompanyThePackageAsksFor) {
  struct Case {
    Args args;
    bool required;
    bool error;
  } cases[] = {
      {{"/VERYSILENT"}, true, true},
      {{"/SILENT", "/COMPANY="}, true, true},  // an empty value is no company
      {{"/VERYSILENT", "/COMPANY=Acme"}, true, false},
      {{"/VERYSILENT"}, false, false},
      {{}, true, false},
  };
  // An empty company gets through the parser but does not satisfy a package that requires one, so
  // this check must look at the text and not just at whether the switch was given.
  for (const Case& c : cases) {
    std::optional<CommandLineError> e = checkRequiredCompany(parseCommandLine(c.args).options, c.required);
    EXPECT_EQ(e.has_value(), c.error) << (c.args.empty() ? "(none)" : c.args.back()) << " " << c.required;
    if (e) {
      EXPECT_EQ(e->switchName, "/COMPANY");
    }
  }
  // The parser already refuses an empty /NAME=, and that error is deliberately not looked at here:
  // the options returned beside it must still not count as holding a name.
  EXPECT_TRUE(checkRequiredName(parseCommandLine({"/VERYSILENT", "/NAME="}).options, true));
}

// Components without a type mean a custom setup, and no switch at all means a typical one. When
// custom is not supported, the error names the switch that led to it: /TYPE for /TYPE=custom,
// /COMPONENTS for a bare list. Components beside a typical type are refused even where custom is
// supported.
TEST(CommandLineTest, TheSetupTypeAndTheComponentsAgreeWithThePackage) {
  struct Case {
    Args args;
    bool customSupported;
    SetupTypeChoice type;
    const char* errorSwitch;  // nullptr: accepted
  } cases[] = {
      {{}, true, SetupTypeChoice::Typical, nullptr},
      {{"/TYPE=minimal"}, false, SetupTypeChoice::Minimal, nullptr},
      {{"/COMPONENTS=2"}, true, SetupTypeChoice::Custom, nullptr},
      {{"/TYPE=custom", "/COMPONENTS=2"}, true, SetupTypeChoice::Custom, nullptr},
      {{"/TYPE=custom"}, false, SetupTypeChoice::Custom, "/TYPE"},
      {{"/COMPONENTS=2"}, false, SetupTypeChoice::Custom, "/COMPONENTS"},
      {{"/TYPE=typical", "/COMPONENTS=2"}, true, SetupTypeChoice::Typical, "/COMPONENTS"},
  };
  for (const Case& c : cases) {
    CommandLineOptions o = parseCommandLine(c.args).options;
    const std::string label = c.args.empty() ? "(none)" : c.args[0];
    // The chosen type is checked on refused rows too: typical with components stays typical, and
    // it is left to the package check to reject the pair.
    EXPECT_EQ(chosenSetupType(o), c.type) << label;
    std::optional<CommandLineError> e = checkSetupType(o, c.customSupported);
    EXPECT_EQ(e.has_value(), c.errorSwitch != nullptr) << label << " " << c.customSupported;
    if (e && c.errorSwitch) {
      EXPECT_EQ(e->switchName, c.errorSwitch) << label;
    }
  }
}

TEST(CommandLineTest, ThePackageDecidesWhichNamesAndChoicesASilentSetupNeeds) {
  SetupSettings settings;
  settings.Files.CustomSupported = true;
  // Two entries make the 3 in the last row the first number out of range.
  settings.components.items.resize(2);
  settings.Userdata.Show = true;
  settings.Userdata.NameOpt = false;
  struct Case {
    Args args;
    bool userPageShown;
    const char* errorSwitch;  // nullptr: accepted
  } cases[] = {
      {{"/VERYSILENT", "/NAME=Ann"}, true, nullptr},
      {{"/VERYSILENT"}, true, "/NAME"},
      {{"/VERYSILENT"}, false, nullptr},  // a page never shown asks for nothing
      {{}, true, nullptr},                // the wizard asks
      {{"/VERYSILENT", "/NAME=Ann", "/COMPONENTS=3"}, true, "/COMPONENTS"},
  };
  for (const Case& c : cases) {
    // The rows share one settings object, so the flag is set again on each pass and no row
    // inherits it from the one before.
    settings.Userdata.Show = c.userPageShown;
    std::optional<CommandLineError> e = checkAgainstPackage(parseCommandLine(c.args).options, settings);
    const std::string label = c.args.empty() ? "(none)" : c.args.back();
    EXPECT_EQ(e.has_value(), c.errorSwitch != nullptr) << label;
    if (e && c.errorSwitch) {
      EXPECT_EQ(e->switchName, c.errorSwitch) << label;
    }
  }
}

TEST(CommandLineTest, HelpNamesEverySwitchAndExitCode) {
  const std::string help = commandLineHelpText();
  // The code 0 is looked for with its line break in front, because "0" and a tab alone would also
  // be found at the end of 3010.
  for (const char* word : {"/SILENT", "/VERYSILENT", "/SUPPRESSMSGBOXES", "/DIR=", "/GROUP=", "/NOICONS", "/TYPE=",
                           "/COMPONENTS=", "/NAME=", "/COMPANY=", "/NORESTART", "/ALLOWDOWNGRADE", "/LOG=", "/LANG=",
                           "/?", "/HELP", "\r\n0\t",
                           "1602\t", "1603\t", "1618\t", "1639\t", "1641\t", "3010\t"})
    EXPECT_NE(help.find(word), std::string::npos) << word;
  // Every switch the help shows is one the parser takes.
  size_t pos = 0;
  while ((pos = help.find("\r\n/", pos)) != std::string::npos) {
    // Steps over the line break to the slash. The next search starts from there, so the loop moves
    // on and cannot find the same switch twice.
    pos += 2;
    std::string name = help.substr(pos, help.find_first_of("=\t,", pos) - pos);
    // The name goes in without a value, so /DIR comes back as needing one. That error is fine
    // here; only an unknown switch means that the help and the parser disagree.
    ParsedCommandLine p = parseCommandLine({name});
    if (p.error) {
      EXPECT_EQ(p.error->message.find("unknown"), std::string::npos) << name;
    }
  }
}

}  // namespace
}  // namespace tw
