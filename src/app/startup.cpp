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

namespace {

void unpackAppendedFile(File& package, const TrailerRecord& record, const std::string& folder, TfTmp& tmp) {
  int maximum = static_cast<int>(record.size / kUnpackBlockSize);
  tmp.setBar(maximum, 0);
  copyAppendedFile(package, record, folder + record.name,
                   [&](uint64_t copied) { tmp.setBar(maximum, static_cast<int>(copied / kUnpackBlockSize)); });
}

}  // namespace

void unpackPackage(Forms& forms, const std::string& programPath) {
  TfMain& main = forms.main;
  main.PackageExtracted = false;
  main.SourceFolder = folderOf(programPath);
  try {
    File package = File::open(programPath, OpenMode::Read);
    Trailer trailer = readTrailer(package);
    if (trailer.status == TrailerStatus::NoMagic) throw Error("Output package corrupt.");
    if (trailer.status == TrailerStatus::Corrupt) throw Error(trailer.problem);
    if (trailer.status == TrailerStatus::NotTagged) return;  // loose mode
    forms.tmp.show();
    forms.tmp.update();
    main.ExtractionFolder = createExtractionFolder();
    for (const TrailerRecord& record : trailer.records) unpackAppendedFile(package, record, main.ExtractionFolder, forms.tmp);
    main.PackageExtracted = true;
    main.SourceFolder = main.ExtractionFolder;
    forms.tmp.hide();
  } catch (const std::exception&) {
    forms.tmp.hide();
    ShowMessageBox("Error: Data corrupt.");
  }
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
