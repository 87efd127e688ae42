// Shell shortcut files (".lnk") through the shell's link object (IShellLinkA and
// IPersistFile). COM must be initialised on the calling thread. Win32 builds only.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

namespace tw::win32 {

struct Shortcut {
  std::string description;
  std::string target;
  std::string arguments;         // set even when empty
  std::string workingFolder;     // left unset when empty
  std::string iconFile;          // no icon location when empty
  int iconIndex = 0;
};

// Writes the shortcut file linkFile (the folder must exist). S_OK, or the failing call's
// result; E_INVALIDARG for a file name the system's 260 characters cannot hold.
HRESULT createShortcut(const std::string& linkFile, const Shortcut& shortcut);

// What a shortcut file holds, read back through the same object; nothing when it cannot be
// loaded. The target comes back as the link stores it, not resolved.
std::optional<Shortcut> readShortcut(const std::string& linkFile);

}  // namespace tw::win32
