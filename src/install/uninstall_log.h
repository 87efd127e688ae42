// The uninstall log writer (line forms in uninstall_log_lines.h): created anew at the start of
// the run with its header, one CR LF line appended per change, closed at the end. Each line
// goes to the file as it is written, so an aborted run leaves every line written before the
// stop.
//
// A run over an installation of the same product carries the earlier log's body over: those
// of its lines this run does not write again follow this run's own (writeCarriedLines), so one
// removal takes away what either run installed. Lines are compared without case, as the paths
// and keys they name are.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <set>
#include <vector>

#include "install/uninstall_log_lines.h"
#include "util/file_io.h"
#include "util/sha256.h"

namespace tw {

class UninstallLog {
 public:
  // The log's path: the destination folder, a backslash unless it ends in one, then
  // undoFileName.
  static std::string pathFor(const std::string& destinationFolder, const std::string& undoFileName);

  // Creates (truncates) the file, its folder first when missing, and writes the header. False
  // when the file cannot be created; the log then stays closed and writes are ignored.
  bool open(const std::string& path, const UninstallLogHeader& header);
  bool isOpen() const { return file_.isOpen(); }
  const std::string& path() const { return path_; }
  // Appends text and CR LF. A failed write closes the log (the run is not disturbed); failed()
  // tells it afterwards.
  void writeLine(std::string_view text);
  bool failed() const { return failed_; }
  // SHA-256 of every byte written so far (64 hex digits); empty once a write failed, since the
  // file then holds less than the lines given.
  std::string digest() const { return failed_ ? std::string() : digest_.hexDigest(); }
  // Writes the carried lines that are left, then closes.
  void close();

  // The body of a log as written by this build: every line after the header, without its line
  // end, empty ones left out; nothing when line 1 is not this build's version.
  static std::optional<std::vector<std::string>> bodyOf(std::string_view bytes);
  // Lines to write at the end unless this run writes them itself.
  void carryOver(std::vector<std::string> lines) { carried_ = std::move(lines); }
  // The carried lines this run did not write, once; the log's digest then covers them.
  void writeCarriedLines();
  // A target the package ships, whether this run writes it or keeps the file that is there.
  void noteShipped(const std::string& path);
  // The carried file lines naming files this package no longer ships.
  std::vector<std::string> carriedFilesNotShipped() const;
  // The carried lines this run has not written itself.
  std::vector<std::string> carriedNotWritten() const;
  // A carried line that is not to be written after all (its file is gone).
  void dropCarried(const std::string& line);
  // The body lines written so far, in order.
  const std::vector<std::string>& lines() const { return lines_; }

 private:
  File file_;
  std::vector<std::string> carried_;
  std::set<std::string> written_;  // body lines in lower case
  std::set<std::string> shipped_;  // lower case
  std::vector<std::string> lines_;
  std::string path_;
  bool failed_ = false;
  Sha256 digest_;
};

}  // namespace tw
