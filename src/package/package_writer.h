// Writes a package: the executable image, then the appended files back to back, then the
// trailer (see trailer.h for the map). Files are streamed, so memory stays small whatever their
// size. Names are written in lower case; the rest of each name field is zero.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "package/trailer.h"
#include "util/file_io.h"

namespace tw {

class PackageWriter {
 public:
  // Creates outputPath and copies the executable image into it. Throws IoError.
  PackageWriter(const std::string& outputPath, const std::string& imagePath);

  // Appends a file under name (a bare file name of at most 255 bytes; throws
  // std::invalid_argument otherwise, IoError when a file cannot be read or written).
  void addFile(const std::string& name, const std::string& sourcePath);
  void addBytes(const std::string& name, std::string_view bytes);

  // Writes the records, the count, the tag and the magic and closes the package.
  void finish();

  const std::vector<TrailerRecord>& records() const { return records_; }

 private:
  TrailerRecord& begin(const std::string& name);
  void copyFrom(File& source, TrailerRecord& record);

  File out_;
  uint64_t position_ = 0;
  std::vector<TrailerRecord> records_;
  bool finished_ = false;
};

}  // namespace tw
