// The run's undo journal on the real system: the helpers through which the phases note the
// registry changes they are about to make, and the rollback of an aborted run (what it undid
// and what it could not, in the deployment log; the latter in a message too).
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "install/install_context.h"

namespace tw {

// The signed number the journal keeps for a predefined root.
int32_t rootNumber(HKEY root);

// Before a value of root\key is set or deleted: what it holds now.
void noteValueChanging(InstallContext& ctx, HKEY root, const std::string& key, const std::string& name,
                       bool environment = false);
// The keys on the way to key (key included) that are not there yet, shallowest first: the keys
// opening key will make. keyMade notes those of them that exist afterwards.
std::vector<std::string> missingRegistryKeys(HKEY root, const std::string& key);
void noteKeysMade(InstallContext& ctx, HKEY root, const std::vector<std::string>& missingBefore);
// Makes the folder with its missing parents, noting the folders made; true when it exists.
bool makeFolderChainNoted(InstallContext& ctx, const std::string& folder);
// Before a file at path is created or replaced by a writer that replaces what is there: the
// file found is set aside; false when it is still there (it could not be moved).
bool setAsideBeforeReplacing(InstallContext& ctx, const std::string& path);

// An aborted run with the journal enabled: every change undone, last first, each step in the
// deployment log; what could not be put back named in the log and in one message. True when
// everything was put back.
bool rollBackRun(InstallContext& ctx);
// A completed run: what was set aside is deleted.
void commitRun(InstallContext& ctx);

}  // namespace tw
