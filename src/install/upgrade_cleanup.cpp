// What a completed run does over an earlier installation of the same product beyond its own
// phases: the files the earlier one installed that this package no longer ships go, unless they
// changed since; and the record of what this run installed, for the next one.
#include <windows.h>

#include "install/install_phases.h"
#include "install/install_record.h"
#include "util/file_io.h"
#include "util/registry_win32.h"
#include "util/text.h"

namespace tw {

namespace {

std::optional<FileStamp> stampOf(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data) ||
      (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
    return std::nullopt;
  return FileStamp{(uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow,
                   (uint64_t{data.ftLastWriteTime.dwHighDateTime} << 32) | data.ftLastWriteTime.dwLowDateTime};
}

}  // namespace

void removeFilesNoLongerShipped(InstallContext& ctx, const InstallRecord& previous) {
  for (const std::string& line : ctx.log.carriedFilesNotShipped()) {
    const std::string path = *parseFileLine(line);
    const std::optional<FileStamp> now = stampOf(path);
    if (!now) {
      // Gone already (or a folder): nothing for the uninstaller to do either.
      if (!pathExists(path)) ctx.log.dropCarried(line);
      continue;
    }
    auto it = previous.find(asciiLower(path));
    // Without a record the run cannot tell the user's changes: the file stays logged.
    if (it == previous.end()) continue;
    if (!(it->second == *now)) {
      record(ctx, "delete", path, "skipped", "no longer in the package, but changed since it was installed");
      continue;
    }
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    if (deleteFile(path)) {
      ctx.log.dropCarried(line);
      record(ctx, "delete", path, "ok", "no longer in the package");
    } else {
      record(ctx, "delete", path, "failed", win32::systemErrorText(GetLastError()) + "; it stays in the log");
    }
  }
}

void writeInstallRecord(InstallContext& ctx) {
  const std::string path = ctx.log.path() + kInstallRecordSuffix;
  std::string text = installRecordHeader() + "\r\n";
  for (const std::string& line : ctx.log.lines()) {
    std::optional<std::string> file = parseFileLine(line);
    if (!file) continue;
    if (std::optional<FileStamp> stamp = stampOf(*file)) text += formatInstallRecordLine(*file, *stamp) + "\r\n";
  }
  try {
    File out = File::open(path, OpenMode::Create);
    out.write(text);
    out.close();
    record(ctx, "write-record", path, "ok");
  } catch (const IoError& e) {
    // The next run then keeps every file it cannot judge; nothing is lost.
    deleteFile(path);
    record(ctx, "write-record", path, "failed", e.what());
  }
}

}  // namespace tw
