/*
 * Writes the uninstall log line by line while keeping, in lower case, the set of what it has
 * written, against which the lines carried over from an earlier log are checked. A run calls open,
 * then carryOver, then writeLine for each change, and close, which adds the carried lines still
 * left. A write error closes the file and is remembered in failed_, so callers need not handle
 * exceptions from writing.
 */
#include "install/uninstall_log.h"

#include "util/path.h"
#include "util/text.h"

namespace tw {

std::string UninstallLog::pathFor(const std::string& destinationFolder, const std::string& undoFileName) {
  std::string path = destinationFolder;
  if (path.empty() || path.back() != '\\') path += '\\';
  return path + undoFileName;
}

bool UninstallLog::open(const std::string& path, const UninstallLogHeader& header) {
  // An earlier log still open is finished first, with its own carried lines, before the state
  // below is reset.
  close();
  path_ = path;
  failed_ = false;
  digest_ = Sha256();
  written_.clear();
  shipped_.clear();
  // Lines given to carryOver before open are lost here, so it has to be called afterwards.
  carried_.clear();
  lines_.clear();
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
  lines_.clear();  // the body's lines only
  // A header line that could not be written has closed the file again, so this is false then too.
  return isOpen();
}

void UninstallLog::writeLine(std::string_view text) {
  if (!file_.isOpen()) return;
  std::string line(text);
  line += "\r\n";
  try {
    // The write comes first: if it throws, the digest, the set and the list do not count the line.
    file_.write(line);
    digest_.update(line);
    written_.insert(asciiLower(text));
    lines_.emplace_back(text);
  } catch (const IoError&) {
    failed_ = true;
    file_ = File();
  }
}

void UninstallLog::writeCarriedLines() {
  std::vector<std::string> lines = std::move(carried_);
  carried_.clear();
  for (const std::string& line : lines) {
    // writeLine adds to written_, so carried lines that differ only in case are written once, as
    // the first one spells them.
    if (!line.empty() && !written_.count(asciiLower(line))) writeLine(line);
  }
}

void UninstallLog::noteShipped(const std::string& path) { shipped_.insert(asciiLower(path)); }

std::vector<std::string> UninstallLog::carriedFilesNotShipped() const {
  std::vector<std::string> out;
  for (const std::string& line : carried_) {
    std::optional<std::string> path = parseFileLine(line);
    // The whole line is returned, not the path, in the exact spelling dropCarried needs to find
    // it.
    if (path && !written_.count(asciiLower(line)) && !shipped_.count(asciiLower(*path))) out.push_back(line);
  }
  return out;
}

std::vector<std::string> UninstallLog::carriedNotWritten() const {
  std::vector<std::string> out;
  for (const std::string& line : carried_) {
    if (!written_.count(asciiLower(line))) out.push_back(line);
  }
  return out;
}

void UninstallLog::dropCarried(const std::string& line) {
  for (auto it = carried_.begin(); it != carried_.end(); ++it) {
    if (*it == line) {
      carried_.erase(it);
      return;
    }
  }
}

std::optional<std::vector<std::string>> UninstallLog::bodyOf(std::string_view bytes) {
  const std::vector<std::string_view> lines = splitLines(bytes);
  if (lines.empty() || lines[0] != kUninstallLogVersion) return std::nullopt;
  std::vector<std::string> body;
  // The three header lines are skipped; a log with fewer lines gives an empty body, not nullopt.
  for (size_t i = 3; i < lines.size(); ++i) {
    if (!lines[i].empty()) body.emplace_back(lines[i]);
  }
  return body;
}

void UninstallLog::close() {
  if (!file_.isOpen()) return;
  // Must come before the file is closed, since writeLine ignores lines once it is.
  writeCarriedLines();
  try {
    file_.close();
  } catch (const IoError&) {
    failed_ = true;
  }
  file_ = File();
}

}  // namespace tw
