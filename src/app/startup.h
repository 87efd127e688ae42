// The program's start-up between WinMain and the message loop: the trailer of the program's
// own file, the unpacking of the appended files, the check for the control files.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "package/trailer.h"

namespace tw {

struct Forms;
class ArchiveExtractor;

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
  // The data archive's volumes, left where they lie in the program's file (see mapInPlace).
  std::string programPath;
  std::vector<TrailerRecord> inPlace;
};

// Copies the appended files of the program into a new extraction folder; the data archive's
// volumes stay where they lie in the program's file, unless the program was started from a
// removable or CD-ROM drive, whose disk may be changed for the next one before the data is
// read. starting runs once, before the first copy; bar(maximum, position) after every block. A
// failure leaves the extraction folder (when made) for the caller to remove.
UnpackedPackage unpackProgramFiles(const std::string& programPath, const std::function<void()>& starting,
                                   const std::function<void(int, int)>& bar);

// Tells the extractor where the volumes left in place lie: the program's file stands for them
// under their names in the extraction folder.
void mapInPlace(const UnpackedPackage& unpacked, ArchiveExtractor& extractor);

// Steps 5 to 12: SourceFolder and PackageExtracted of TfMain are set; the appended files are
// copied into a new extraction folder (the data archive read in place), or the program's folder is kept (loose mode). A failure
// shows "Error: Data corrupt." and keeps the program's folder.
void unpackPackage(Forms& forms, const std::string& programPath);

// Both control files present in the source folder.
bool controlFilesPresent(const std::string& sourceFolder);

// The "Fatal Error" box of a package without its control files.
void showMissingControlFiles();

}  // namespace tw
