// The setup's working folders under the system temporary folder.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "package/archive_extract.h"
#include "script/language_table.h"
#include "script/setup_script.h"
#include "script/setup_settings.h"

namespace tw {

// The system temporary folder, with a trailing backslash: TMP when it is non-empty and names
// an existing folder, else TEMP under the same test, else the Windows folder; run as SYSTEM,
// the folder of GetTempPath2 where the system has it (workTempFolder).
std::string setupTempRoot();

// The Windows folder, with a trailing backslash.
std::string windowsFolder();

// The extraction folder of this run: a new folder "_qdstub.~" + an unguessable suffix, made
// atomically (an existing name is never reused) and private (FolderAccess::Private). Throws
// IoError when it cannot be made.
std::string createExtractionFolder();

// The temporary folder of this run: the first of "_mtwtmp.000" ... "_mtwtmp.999" that this
// call manages to create, private as the extraction folder; a name someone else holds (folder,
// file or link) is passed over.
// Empty when none could be made.
std::string createTempFolder();

// Deletes every entry directly inside folder, subfolders not descended into, then the folder
// if it is empty. Links are removed themselves, never followed, and their targets keep their
// attributes. resetAll: reset every entry's attributes first (else only those of 16 or more).
void removeWorkFolder(const std::string& folder, bool resetAll);

// What the setup reads before its first window: the script and the language table, taken from
// the setup archive of the source folder into a new temporary folder (with a copy of the data
// index).
struct SetupFiles {
  std::string tempFolder;  // set as soon as it is made, so that a failure can remove it
  LanguageTable language;
  std::string languageSwitchError;  // set when /LANG names a language the package lacks
  SetupScript script;
};

// Empty when every file was read; else the text of the error that ends the setup. bytesDone and
// pump go to the extraction (see ExtractArchiveEntry). The language table is the one
// languageSwitch (/LANG) names, else the one of the user's UI language (setup_languages.h).
std::string loadSetupFiles(ArchiveExtractor& extractor, const std::string& sourceFolder, SetupFiles& files,
                           int32_t& bytesDone, const ArchiveExtractor::Pump& pump,
                           const std::optional<std::string>& languageSwitch);

// The script's settings, read with the system's registry and the current folder (the
// default destination's fall-backs).
SetupSettings readSetupSettings(const SetupScript& script);

// Bytes free for this user on the folder's drive; nothing when the query fails (no drive
// letter, no such drive, no disk in it: the system's own error boxes stay away).
std::optional<uint64_t> destinationFreeSpace(const std::string& folder);

}  // namespace tw
