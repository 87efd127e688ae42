/*
 * Finds out whether the program's own file carries appended package files and gets them ready to
 * read, for both the windowed and the unattended start. unpackProgramFiles does the work without a
 * window of its own and reports through its result; unpackPackage wraps it for the forms, showing
 * progress and a failure. Data volumes may stay inside the program's file, and mapInPlace then has
 * to tell the extractor where they lie.
 */
#include "app/startup.h"

#include <windows.h>

#include <cctype>
#include <vector>

#include "controls/application.h"
#include "forms/forms.h"
#include "forms/setup_folders.h"
#include "package/archive_extract.h"
#include "package/trailer.h"
#include "util/error.h"
#include "util/file_io.h"
#include "util/path.h"
#include "util/text.h"

namespace tw {

namespace {

// "data.iyz" and its later volumes "data.i01" ... "data.i99", as twpack names them.
bool isDataVolume(const std::string& name) {
  const std::string lower = asciiLower(name);
  if (lower == "data.iyz") return true;
  // The length test comes first, so the two index reads stay inside the name: "data.i07" has 8
  // characters and passes, "data.i7" and "data.i100" do not.
  return lower.size() == 8 && lower.compare(0, 6, "data.i") == 0 && isdigit(static_cast<unsigned char>(lower[6])) &&
         isdigit(static_cast<unsigned char>(lower[7]));
}

bool onChangeableDisk(const std::string& path) {
  // A path without a drive letter, such as a network share, counts as unchangeable, so its volumes
  // are read in place. The root passed on below is three characters long, as in D:\.
  if (path.size() < 3 || path[1] != ':') return false;
  const std::string root = path.substr(0, 3);
  const UINT type = GetDriveTypeA(root.c_str());
  return type == DRIVE_REMOVABLE || type == DRIVE_CDROM;
}

}  // namespace

UnpackedPackage unpackProgramFiles(const std::string& programPath, const std::function<void()>& starting,
                                   const std::function<void(int, int)>& bar) {
  UnpackedPackage result;
  // Set before the try block, so loose mode and a failure both return with the program's folder;
  // the extraction folder replaces it only after the last copy.
  result.sourceFolder = folderOf(programPath);
  try {
    File package = File::open(programPath, OpenMode::Read);
    Trailer trailer = readTrailer(package);
    if (trailer.status == TrailerStatus::NoMagic) throw Error("Output package corrupt.");
    if (trailer.status == TrailerStatus::Corrupt) throw Error(trailer.problem);
    if (trailer.status == TrailerStatus::NotTagged) return result;  // loose mode
    if (starting) starting();
    result.extractionFolder = createExtractionFolder();
    const bool copyData = onChangeableDisk(programPath);
    result.programPath = programPath;
    for (const TrailerRecord& record : trailer.records) {
      if (!copyData && isDataVolume(record.name)) {
        result.inPlace.push_back(record);
        continue;
      }
      // Whole blocks, rounded down: a file of two and a half blocks has maximum 2, and one smaller
      // than a block has 0.
      int maximum = static_cast<int>(record.size / kUnpackBlockSize);
      if (bar) bar(maximum, 0);
      copyAppendedFile(package, record, result.extractionFolder + record.name, [&](uint64_t copied) {
        if (bar) bar(maximum, static_cast<int>(copied / kUnpackBlockSize));
      });
    }
    result.extracted = true;
    result.sourceFolder = result.extractionFolder;
  } catch (const std::exception& e) {
    result.failed = true;
    result.problem = e.what();
  }
  return result;
}

void mapInPlace(const UnpackedPackage& unpacked, ArchiveExtractor& extractor) {
  // A failed run may have listed some volumes before it stopped; extracted is still false then, so
  // none of them is mapped.
  if (!unpacked.extracted) return;
  for (const TrailerRecord& record : unpacked.inPlace)
    extractor.mapVolume(unpacked.extractionFolder + record.name, unpacked.programPath, record.offset, record.size);
}

void unpackPackage(Forms& forms, const std::string& programPath) {
  TfMain& main = forms.main;
  bool shown = false;
  UnpackedPackage unpacked = unpackProgramFiles(
      programPath,
      [&] {
        forms.tmp.show();
        forms.tmp.update();
        shown = true;
      },
      [&](int maximum, int position) { forms.tmp.setBar(maximum, position); });
  // Loose mode and an unusable trailer end before the starting callback shows the window, hence
  // the flag.
  if (shown) forms.tmp.hide();
  mapInPlace(unpacked, forms.extractor);
  main.ExtractionFolder = unpacked.extractionFolder;
  main.PackageExtracted = unpacked.extracted;
  main.SourceFolder = unpacked.sourceFolder;
  if (unpacked.failed) ShowMessageBox("Error: Data corrupt.");
}

bool controlFilesPresent(const std::string& sourceFolder) {
  return fileExists(sourceFolder + "Setup.idx") && fileExists(sourceFolder + "Setup.iyz");
}

void showMissingControlFiles() {
  MessageBoxA(Application::instance().handle(),
              "The files SETUP.IYZ and SETUP.IDX could not be found. These files are required to start the "
              "installation.\r\n\nPlease obtain a new copy of the installation package.",
              "Fatal Error", MB_OK | MB_ICONSTOP);
}

}  // namespace tw
