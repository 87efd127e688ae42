// A picture of what a setup may change on the machine, taken before a run and after its undoing
// and compared: files (size, last write and a digest of the contents) below the folders given,
// and registry keys with their values (type and data) below the keys given.
#pragma once

#include <windows.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace tw::test {

struct SnapshotPlace {
  std::string folder;      // a folder, or
  HKEY root = nullptr;     // a registry key below root
  std::string key;
  bool recursive = true;   // folders only: below its subfolders too

  static SnapshotPlace folderTree(const std::string& path, bool below = true) { return {path, nullptr, "", below}; }
  static SnapshotPlace keyTree(HKEY root, const std::string& path) { return {"", root, path, true}; }
};

// "F path" / "D path" / "K path" / "V path\name" lines, each with its state after a tab.
using Snapshot = std::map<std::string, std::string>;

Snapshot takeSnapshot(const std::vector<SnapshotPlace>& places);

// What differs, one line each: "+ what" is new, "- what" went, "~ what" changed.
std::vector<std::string> snapshotDifferences(const Snapshot& before, const Snapshot& after);

// A shell folder's path (CSIDL_...), empty when the system has none.
std::string shellFolder(int kind);

// What a product may change on the machine: the folder given, the Windows folder, the start
// menu and desktop folders, the registry's Software and environment keys; with
// sessionManager the system's Session Manager key too, where the restart's moves are listed.
std::vector<SnapshotPlace> machinePlaces(const std::string& folder, bool sessionManager = false);

// The differences from before, less what stays by design: what Wine's menu builder makes of
// each shortcut (a .desktop file), Wine's own settings below HKCU\Software\Wine (its menu records,
// what its desktop keeps as it starts) and, unless uninstallerCounts, the uninstaller shared by
// every product and its build.
std::vector<std::string> leftSince(const Snapshot& before, const std::vector<SnapshotPlace>& places,
                                   bool uninstallerCounts = false);

}  // namespace tw::test
