// Reads an uninstall log (its form: install/uninstall_log_lines.h) into what the uninstaller
// removes. Portable: nothing here touches a file or the registry.
//
// Grammar: lines end in CR LF (a lone LF is taken too, for logs saved by an editor); a last
// line without an end counts. Line 1 must be the version, "501"; line 2 is the Appname, line 3
// the program to run before uninstalling. Every later line is one body entry:
//   empty                         nothing (the INI phase writes one for an entry without file)
//   "*reg: " + a value line form  a registry value
//   "*reg: " + a key line form    a registry key
//   "*reg: " + anything else      unparsable: skipped and reported, never guessed at
//   "*dir: " + a full local path  a folder the setup made (the same path rule as a file)
//   anything else                 a file: only a full local path ("X:\..." with no ".", "..",
//                                 empty, or trailing-dot parts, no stream or wildcard
//                                 characters); anything else is skipped and reported, never
//                                 resolved against a current folder
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "install/uninstall_log_lines.h"

namespace tw {

enum class LogEntryKind { File, Folder, RegistryValue, RegistryKey, Unparsable, NotFullPath };

struct LogEntry {
  int line = 0;       // 1-based line number in the log
  std::string text;   // the line as written
  LogEntryKind kind = LogEntryKind::Unparsable;
  std::string path;   // File, Folder: the path; registry kinds: the key's path below the root
  int32_t root = 0;   // registry kinds: the root's handle value (script_value.h)
  std::string rootName;  // registry kinds: as written
  std::string name;   // RegistryValue: the value's name (empty: the key's default value)
};

struct UninstallLogContents {
  UninstallLogHeader header;
  std::vector<LogEntry> body;  // in log order, empty lines left out
};

enum class LogReadStatus { Read, Empty, ForeignVersion };

struct LogReadResult {
  LogReadStatus status = LogReadStatus::Empty;
  std::string firstLine;  // ForeignVersion: what line 1 says instead
  UninstallLogContents contents;
};

LogReadResult readUninstallLog(std::string_view bytes);

// "X:\..." (or with "/"), every part a plain name; see the grammar above.
bool isFullLocalPath(std::string_view path);

// The root a registry line names, as the registry phase chose it: HKEY_CLASSES_ROOT,
// HKEY_CURRENT_USER or HKEY_LOCAL_MACHINE by name, HKEY_CURRENT_USER for any other name.
int32_t uninstallRegistryRoot(std::string_view upperName);

}  // namespace tw
