// The program's start-up between WinMain and the message loop: the trailer of the program's
// own file, the unpacking of the appended files, the check for the control files.
#pragma once

#include <functional>
#include <string>

#include "package/trailer.h"

namespace tw {

struct Forms;

// Block size of the unpacking; the extraction window is repainted after every block.
constexpr size_t kUnpackBlockSize = kAppendedFileBlockSize;

// Where the program's appended files went. Loose mode (nothing appended) and a failure both
// keep the program's own folder as the source.
struct UnpackedPackage {
  std::string sourceFolder;      // ends in a backslash
  std::string extractionFolder;  // made by this run; empty when none was made
  bool extracted = false;
  bool failed = false;
  std::string problem;  // why it failed
};

// Copies every appended file of the program into a new extraction folder. starting runs once,
// before the first copy; bar(maximum, position) after every block. A failure leaves the
// extraction folder (when made) for the caller to remove.
UnpackedPackage unpackProgramFiles(const std::string& programPath, const std::function<void()>& starting,
                                   const std::function<void(int, int)>& bar);

// Steps 5 to 12: SourceFolder and PackageExtracted of TfMain are set; every appended file is
// copied into a new extraction folder, or the program's folder is kept (loose mode). A failure
// shows "Error: Data corrupt." and keeps the program's folder.
void unpackPackage(Forms& forms, const std::string& programPath);

// Both control files present in the source folder.
bool controlFilesPresent(const std::string& sourceFolder);

// The "Fatal Error" box of a package without its control files.
void showMissingControlFiles();

}  // namespace tw
