// A fresh folder for one test, removed with everything in it when the test ends.
#pragma once

#include <string>

#include "util/file_io.h"
#include "util/path.h"

namespace tw::test {

class TempFolder {
 public:
  TempFolder() : path_(createUniqueFolder(systemTempFolder(), "twtest-")) {}
  ~TempFolder() { removeFolderTree(path_); }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  // The folder, with a trailing separator.
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + name; }

 private:
  std::string path_;
};

// Writes bytes to a file, creating or truncating it.
inline void writeFile(const std::string& path, const std::string& bytes) {
  File f = File::open(path, OpenMode::Create);
  f.write(bytes);
  f.close();
}

inline std::string readFile(const std::string& path) { return readWholeFile(path); }

}  // namespace tw::test
