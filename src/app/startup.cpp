/*
 * Unpacks the files appended to the program and checks that the control files are there.
 * unpackProgramFiles does the work without any window and returns a result instead of throwing, so
 * a silent run can use it directly. unpackPackage wraps it for the interactive start: it feeds the
 * extraction window through the two callbacks and then copies the folders into the main form,
 * where the later steps read them.
 */
#include "app/startup.h"

#include <windows.h>

#include <vector>

#include "controls/application.h"
#include "forms/forms.h"
#include "forms/setup_folders.h"
#include "package/trailer.h"
#include "util/error.h"
#include "util/file_io.h"
#include "util/path.h"

namespace tw {

UnpackedPackage unpackProgramFiles(const std::string& programPath, const std::function<void()>& starting,
                                   const std::function<void(int, int)>& bar) {
  UnpackedPackage result;
  // Set first, so that loose mode and a failure keep this folder; it is replaced only after the
  // last copy has succeeded.
  result.sourceFolder = folderOf(programPath);
  try {
    File package = File::open(programPath, OpenMode::Read);
    Trailer trailer = readTrailer(package);
    if (trailer.status == TrailerStatus::NoMagic) throw Error("Output package corrupt.");
    if (trailer.status == TrailerStatus::Corrupt) throw Error(trailer.problem);
    if (trailer.status == TrailerStatus::NotTagged) return result;  // loose mode
    if (starting) starting();
    result.extractionFolder = createExtractionFolder();
    for (const TrailerRecord& record : trailer.records) {
      // Both divisions round down, so the bar still ends full: a file of two and a half blocks has
      // maximum 2 and last position 2.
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

void unpackPackage(Forms& forms, const std::string& programPath) {
  TfMain& main = forms.main;
  // Stays false in loose mode and when the trailer is bad, because starting has not run by then.
  bool shown = false;
  UnpackedPackage unpacked = unpackProgramFiles(
      programPath,
      [&] {
        forms.tmp.show();
        forms.tmp.update();
        shown = true;
      },
      [&](int maximum, int position) { forms.tmp.setBar(maximum, position); });
  if (shown) forms.tmp.hide();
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
