// The uninstall log: a text file in the system's ANSI code page that the installation run
// writes and the uninstaller reads. Every line ends in CR LF; nothing is quoted or escaped
// except where a form below shows double quotes.
//
//   line 1   "501"                     the log's version, the uninstaller build it is for
//   line 2   Appname                   the setup's Appname setting
//   line 3   RunBeforeUninstall        General/RunBeforeUninstall, empty when absent
//   line 4.. body lines, in the order the phases write them:
//            file lines of the file phase, registry lines, file lines of created INI files,
//            file lines of shortcuts
//
// Body line forms (each has its format function here and its parse function beside it, so
// the writer and the reader of a line are one piece of code):
//   file line      a full path alone on the line, no quotes
//   registry lines "*reg: " followed by double-quoted fields (registry phase)
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tw {

constexpr char kUninstallLogVersion[] = "501";
constexpr char kDefaultUndoFileName[] = "uninstall.uni";

struct UninstallLogHeader {
  std::string appname;
  std::string runBeforeUninstall;
};

// The three header lines, each without its line end.
std::string formatHeaderLine(int line, const UninstallLogHeader& header);  // line 1 to 3
// The header from the first three lines; nothing when line 1 is not the version.
std::optional<UninstallLogHeader> parseHeader(std::string_view line1, std::string_view line2,
                                              std::string_view line3);

// Registry lines start with this; any other non-empty body line is a file line.
constexpr char kRegistryLinePrefix[] = "*reg: ";

// A file line: the path as it is.
std::string formatFileLine(std::string_view path);
// The path of a file line; nothing for an empty line or a registry line.
std::optional<std::string> parseFileLine(std::string_view line);

}  // namespace tw
