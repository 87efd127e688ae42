// The uninstall log: a text file in the system's ANSI code page that the installation run
// writes and the uninstaller reads. Every line ends in CR LF; nothing is quoted or escaped
// except where a form below shows double quotes.
//
//   line 1   "501"                     the log's version, the uninstaller build it is for
//   line 2   Appname                   the setup's Appname setting
//   line 3   RunBeforeUninstall        General/RunBeforeUninstall, empty when absent
//   line 4.. body lines, in the order the phases write them:
//            file lines of the file phase, registry lines, file lines of created INI files,
//            file lines of shortcuts, folder lines of the folders the file phase made; on a
//            run over an installation of the same product, then the earlier log's lines
//            this run did not write again
//
// Body line forms (each has its format function here and its parse function beside it, so
// the writer and the reader of a line are one piece of code):
//   file line      a full path alone on the line, no quotes
//   folder line    "*dir: " and the full path of a folder the setup made: the uninstaller
//                  removes it once it is empty (an older uninstaller skips the line)
//   registry lines "*reg: " followed by double-quoted fields (registry phase); between fields
//                  exactly a double quote, a comma, a blank and a double quote:
//     key line     *reg: "ROOT", "P", "PATH"                                (method ADDPATH)
//     value line   *reg: ", "ROOT", "K", "PATH", "NAME", "TYPE", "VALUE"   (method ADDKEY)
//                  ROOT is the Root text in upper case, PATH the path as the script has it,
//                  NAME empty for the key's default value, TYPE in lower case, VALUE the
//                  script's text. The value line starts with an empty field. Nothing is
//                  escaped: a field holding the separator reads back split, except VALUE,
//                  which takes the rest of the line.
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

// The language table the setup ran with, which the uninstaller speaks: beside the log, named as
// the log with ".lng" in place of its extension ("uninstall.lng"), or with ".lng" added when
// the log's own extension is ".lng". Not a body line: it goes when the log goes.
std::string languageFileFor(std::string_view logPath);

// Registry lines start with this, folder lines with the other; any other non-empty body line
// is a file line.
constexpr char kRegistryLinePrefix[] = "*reg: ";
constexpr char kFolderLinePrefix[] = "*dir: ";

// A file line: the path as it is.
std::string formatFileLine(std::string_view path);
// The path of a file line; nothing for an empty line, a registry line or a folder line.
std::optional<std::string> parseFileLine(std::string_view line);

std::string formatFolderLine(std::string_view path);
// The folder's path; nothing for any other line or an empty path.
std::optional<std::string> parseFolderLine(std::string_view line);

struct RegistryKeyLine {
  std::string root;
  std::string path;
};
std::string formatRegistryKeyLine(const RegistryKeyLine& line);
// Nothing for any line that is not a key line (a value line included).
std::optional<RegistryKeyLine> parseRegistryKeyLine(std::string_view line);

struct RegistryValueLine {
  std::string root;
  std::string path;
  std::string name;
  std::string type;
  std::string value;
};
std::string formatRegistryValueLine(const RegistryValueLine& line);
std::optional<RegistryValueLine> parseRegistryValueLine(std::string_view line);

}  // namespace tw
