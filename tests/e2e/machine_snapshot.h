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

}  // namespace tw::test
