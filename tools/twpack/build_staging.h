// Where a build writes before anything appears at OUTPUT: a hidden folder beside OUTPUT (so the
// final step is a rename on one volume). Committing moves the result to OUTPUT; destroying an
// uncommitted area removes it with everything in it, so an error or an interrupt leaves
// nothing behind at OUTPUT and nothing partial beside it.
#pragma once

#include <string>

namespace tw::twpack {

class StagingArea {
 public:
  // Makes the hidden folder beside output; creates output's missing parent folders. Throws
  // BuildError.
  explicit StagingArea(const std::string& output);
  ~StagingArea();
  StagingArea(const StagingArea&) = delete;
  StagingArea& operator=(const StagingArea&) = delete;

  // The folder, with a trailing separator.
  const std::string& folder() const { return folder_; }
  std::string path(const std::string& name) const { return folder_ + name; }

  // Moves the file or folder staged at name to OUTPUT. An existing file at OUTPUT is
  // replaced; an existing folder only when it holds nothing but what twpack writes (a
  // previous build), since replacing means deleting it. Throws BuildError.
  void commit(const std::string& name);

 private:
  std::string output_;
  std::string folder_;
  bool committed_ = false;
};

// True when every entry of folder is a name twpack puts in a package folder.
bool looksLikePackageFolder(const std::string& folder);

}  // namespace tw::twpack
