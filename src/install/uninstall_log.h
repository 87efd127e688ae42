// The uninstall log writer (line forms in uninstall_log_lines.h): created anew at the start of
// the run with its header, one CR LF line appended per change, closed at the end. Each line
// goes to the file as it is written, so an aborted run leaves every line written before the
// stop.
#pragma once

#include <string>
#include <string_view>

#include "install/uninstall_log_lines.h"
#include "util/file_io.h"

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
  void close();

 private:
  File file_;
  std::string path_;
  bool failed_ = false;
};

}  // namespace tw
