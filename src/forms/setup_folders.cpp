#include "forms/setup_folders.h"

#include <windows.h>

#include <exception>
#include <optional>

#include "package/entry_digests.h"
#include "script/component_choice.h"
#include "script/registry_reader_win32.h"
#include "script/setup_languages.h"
#include "util/file_io.h"
#include "util/path.h"
#include "util/text.h"

namespace tw {

std::string setupTempRoot() { return workTempFolder(); }

std::string windowsFolder() {
  char buffer[MAX_PATH + 1];
  UINT n = GetWindowsDirectoryA(buffer, sizeof buffer);
  // The call returns 0 on failure and the needed size when the buffer is too small; both give an
  // empty name here.
  std::string folder(buffer, n > MAX_PATH ? 0 : n);
  // Only a drive root such as "C:\" already ends in a backslash.
  if (!folder.empty() && folder.back() != '\\') folder += '\\';
  return folder;
}

std::string createExtractionFolder() {
  std::string root = setupTempRoot();
  createFolderChain(root);
  std::string folder = createUniqueFolder(root, "_qdstub.~", FolderAccess::Private);
  if (folder.back() != '\\') folder += '\\';
  return folder;
}

std::string createTempFolder() {
  std::string root = setupTempRoot();
  createFolderChain(root);
  for (int n = 0; n <= 999; ++n) {
    std::string number = toDecimal(n);
    std::string folder = root + "_mtwtmp." + std::string(3 - number.size(), '0') + number;
    if (createFolder(folder, FolderAccess::Private)) return folder + "\\";
  }
  return "";
}

void removeWorkFolder(const std::string& folder, bool resetAll) {
  if (folder.empty()) return;
  WIN32_FIND_DATAA fd;
  HANDLE find = FindFirstFileA((folder + "*").c_str(), &fd);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      std::string name = fd.cFileName;
      if (name == "." || name == "..") continue;
      std::string path = folder + name;
      DWORD attr = fd.dwFileAttributes;
      // Whatever a link points at stays as it is, with its attributes.
      if (attr & FILE_ATTRIBUTE_REPARSE_POINT) {
        removeNotFollowing(path, (attr & FILE_ATTRIBUTE_DIRECTORY) != 0);
        continue;
      }
      // Without resetAll a read-only file (attributes under 16) stays.
      if (resetAll || attr >= FILE_ATTRIBUTE_DIRECTORY || !(attr & FILE_ATTRIBUTE_READONLY)) removeNotFollowing(path);
    } while (FindNextFileA(find, &fd));
    FindClose(find);
  }
  std::string bare = folder;
  if (!bare.empty() && bare.back() == '\\') bare.pop_back();
  RemoveDirectoryA(bare.c_str());
}

namespace {

constexpr char kCorruptedTail[] = ": SETUP.IYZ / SETUP.IDX corrupted. Please obtain a new copy of the installation package.";
constexpr char kLanguageTail[] = ": Could not load language strings. Please obtain a new copy of the installation package.";
// A raised error inside an extraction (a malformed index line, a failed read) has no code of
// its own; it is reported as damaged data.
constexpr int kRaisedExtractionError = 10;

}  // namespace

std::string loadSetupFiles(ArchiveExtractor& extractor, const std::string& sourceFolder, SetupFiles& files,
                           int32_t& bytesDone, const ArchiveExtractor::Pump& pump,
                           const std::optional<std::string>& languageSwitch) {
  auto extract = [&](const std::string& indexName, const std::string& entry, const std::string& target) {
    try {
      return static_cast<int>(extractor.ExtractArchiveEntry(sourceFolder + indexName, sourceFolder, entry,
                                                            files.tempFolder + "_mtw.tmp", target, false, bytesDone, pump));
    } catch (const std::exception&) {
      return kRaisedExtractionError;
    }
  };
  // Only a name this run could create is used.
  files.tempFolder = createTempFolder();
  if (files.tempFolder.empty()) return "Error 09-" + toDecimal(9) + kCorruptedTail;
  // The data index is read from a copy; a failure shows later, when it is needed.
  CopyFileA((sourceFolder + "Data.idx").c_str(), (files.tempFolder + "Data.idx").c_str(), TRUE);
  // The SHA-256 record first, so that every entry after it is checked as it is written. A
  // package without one (the classic format) is read as it always was.
  const std::string recordPath = files.tempFolder + "_mtwsha.tmp";
  int code = extract("Setup.idx", kEntryDigestsName, recordPath);
  if (code == 1) {
    std::string problem;
    std::optional<EntryDigests> record;
    try {
      if (File::open(recordPath, OpenMode::ReadOwn).size() <= kEntryDigestsMaxSize)
        record = EntryDigests::parse(readWholeFile(recordPath, OpenMode::ReadOwn), problem);
    } catch (const IoError&) {
    }
    deleteFile(recordPath);
    if (!record) return "Error 09-" + toDecimal(kRaisedExtractionError) + kCorruptedTail;
    extractor.setDigests(std::move(*record));
  } else if (code != static_cast<int>(ExtractResult::EntryMissing)) {
    return "Error 09-" + toDecimal(code) + kCorruptedTail;
  }
  code = extract("Setup.idx", "setup.mtw", files.tempFolder + "Setup.mtw");
  if (code != 1) return "Error 09-" + toDecimal(code) + kCorruptedTail;
  // The script first: it names the tables the package carries.
  try {
    files.script = SetupScript::parse(readWholeFile(files.tempFolder + "Setup.mtw", OpenMode::ReadOwn));
  } catch (const IoError&) {
    return "Error 09-" + toDecimal(9) + kCorruptedTail;
  }
  const std::vector<std::string> codes = packageLanguageCodes(files.script);
  size_t index = 0;
  if (languageSwitch) {
    std::optional<size_t> found = findPackageLanguage(codes, *languageSwitch);
    if (!found) {
      std::string has;
      for (const std::string& c : codes) has += (has.empty() ? "" : ", ") + c;
      files.languageSwitchError = "/LANG: this setup has no " + *languageSwitch + " texts (" +
                                  (has.empty() ? std::string("its one table names no language") : "it has " + has) + ")";
      return files.languageSwitchError;
    }
    index = *found;
  } else {
    index = chooseLanguage(codes, GetUserDefaultUILanguage(), static_cast<uint16_t>(GetACP()));
  }
  const std::string chosen = index < codes.size() ? codes[index] : std::string();
  // Whichever table it is, it is setup.lng in the temporary folder, where the run finds it.
  code = extract("setup.idx", languageEntryName(index, chosen), files.tempFolder + "setup.lng");
  if (code != 1) return "Error 10-" + toDecimal(code) + kCorruptedTail;
  // Read back from the run's own folder: no link there is followed.
  uint16_t loaded = LoadLanguageTable(files.tempFolder + "setup.lng", files.language, OpenMode::ReadOwn);
  if (loaded != 0) return "Error 11-" + toDecimal(loaded) + kLanguageTail;
  return "";
}

SetupSettings readSetupSettings(const SetupScript& script) {
  char current[MAX_PATH + 1];
  DWORD n = GetCurrentDirectoryA(sizeof current, current);
  return SetupSettings::read(script, Win32RegistryReader(), std::string(current, n > MAX_PATH ? 0 : n));
}

std::optional<uint64_t> destinationFreeSpace(const std::string& folder) {
  std::optional<char> drive = destinationDrive(folder);
  if (!drive) return std::nullopt;
  const char root[] = {*drive, ':', '\\', '\0'};
  ULARGE_INTEGER available, total, totalFree;
  // The error mode belongs to the whole process, so the previous one is put back right after the
  // query.
  UINT previous = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  BOOL ok = GetDiskFreeSpaceExA(root, &available, &total, &totalFree);
  SetErrorMode(previous);
  if (!ok) return std::nullopt;
  // The figure for this user, which a disk quota can make smaller than totalFree.
  return available.QuadPart;
}

}  // namespace tw
