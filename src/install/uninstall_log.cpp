#include "install/uninstall_log.h"

#include "util/path.h"

namespace tw {

std::string UninstallLog::pathFor(const std::string& destinationFolder, const std::string& undoFileName) {
  std::string path = destinationFolder;
  if (path.empty() || path.back() != '\\') path += '\\';
  return path + undoFileName;
}

bool UninstallLog::open(const std::string& path, const UninstallLogHeader& header) {
  close();
  path_ = path;
  failed_ = false;
  digest_ = Sha256();
  size_t slash = path.find_last_of('\\');
  if (slash != std::string::npos && slash > 0) {
    std::string folder = path.substr(0, slash);
    if (!folderExists(folder)) createFolderChain(folder);
  }
  // An old log goes first (a link as a link): the new one is never written through a name.
  if (!file_.tryOpen(path, OpenMode::Replace)) {
    failed_ = true;
    return false;
  }
  for (int line = 1; line <= 3; ++line) writeLine(formatHeaderLine(line, header));
  return isOpen();
}

void UninstallLog::writeLine(std::string_view text) {
  if (!file_.isOpen()) return;
  std::string line(text);
  line += "\r\n";
  try {
    file_.write(line);
    digest_.update(line);
  } catch (const IoError&) {
    failed_ = true;
    file_ = File();
  }
}

void UninstallLog::close() {
  if (!file_.isOpen()) return;
  try {
    file_.close();
  } catch (const IoError&) {
    failed_ = true;
  }
  file_ = File();
}

}  // namespace tw
