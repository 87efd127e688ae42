// The setup's working folders under the system temporary folder.
#pragma once

#include <string>

namespace tw {

// The system temporary folder, with a trailing backslash: TMP when it is non-empty and names
// an existing folder, else TEMP under the same test, else the Windows folder.
std::string setupTempRoot();

// The extraction folder of this run: a new folder "_qdstub.~" + an unguessable suffix, made
// atomically (an existing name is never reused). Throws IoError when it cannot be made.
std::string createExtractionFolder();

// The temporary folder of this run: the first of "_mtwtmp.000" ... "_mtwtmp.999" that this
// call manages to create; a name someone else holds (folder, file or link) is passed over.
// Empty when none could be made.
std::string createTempFolder();

// Deletes every entry directly inside folder, subfolders not descended into, then the folder
// if it is empty. Links are removed themselves, never followed, and their targets keep their
// attributes. resetAll: reset every entry's attributes first (else only those of 16 or more).
void removeWorkFolder(const std::string& folder, bool resetAll);

}  // namespace tw
