/*
 * Stages a build in a uniquely named folder beside the output and moves the result into place by
 * renaming. The constructor prepares that folder, the caller writes below path(), and commit does
 * the move after checking what already exists at the output. An existing folder is replaced only
 * if looksLikePackageFolder accepts everything in it. The destructor removes the staging folder in
 * every case.
 */
#include "build_staging.h"

#include "build_error.h"
#include "util/file_io.h"
#include "util/path.h"
#include "util/text.h"

namespace tw::twpack {

namespace {

// Stops at one character, so "/" survives while "out/" becomes "out".
std::string withoutTrailingSeparator(std::string p) {
  while (p.size() > 1 && isPathSeparator(p.back())) p.pop_back();
  return p;
}

// "Disk1" and "DISK12" match; "disk" and "disk1a" do not.
bool isDiskFolderName(const std::string& name) {
  if (name.size() < 5 || !startsWithIgnoreCase(name, "disk")) return false;
  for (size_t i = 4; i < name.size(); ++i)
    if (name[i] < '0' || name[i] > '9') return false;
  return true;
}

bool isPackageFileName(const std::string& name) {
  static const char* const kNames[] = {"setup.exe", "setup.idx", "setup.iyz", "data.idx", "data.iyz"};
  for (const char* n : kNames)
    if (equalsIgnoreCase(name, n)) return true;
  // Further volumes: Data.i01 ... Data.i99.
  return name.size() == 8 && startsWithIgnoreCase(name, "data.i") && name[6] >= '0' && name[6] <= '9' &&
         name[7] >= '0' && name[7] <= '9';
}

}  // namespace

// One unknown name at any depth makes the answer false. An empty folder passes, and a disk folder
// passes only if its own contents do.
bool looksLikePackageFolder(const std::string& folder) {
  for (const FolderEntry& e : listFolder(folder)) {
    if (e.isFolder ? !(isDiskFolderName(e.name) && looksLikePackageFolder(joinPath(folder, e.name)))
                   : !isPackageFileName(e.name))
      return false;
  }
  return true;
}

StagingArea::StagingArea(const std::string& output) : output_(withoutTrailingSeparator(output)) {
  if (output_.empty()) throw BuildError("the output name is empty");
  std::string parent = folderOf(output_);
  if (!parent.empty() && !folderExists(parent) && !createFolderChain(parent))
    throw BuildError(output_ + ": cannot create the folder " + parent);
  try {
    // Set last, so a constructor that throws leaves no staging folder behind.
    folder_ = createUniqueFolder(parent, "." + fileNameOf(output_) + ".twpack-");
  } catch (const IoError& e) {
    throw BuildError(output_ + ": cannot write beside it: " + e.what());
  }
}

StagingArea::~StagingArea() {
  if (!folder_.empty()) removeFolderTree(folder_);
}

void StagingArea::commit(const std::string& name) {
  const std::string staged = withoutTrailingSeparator(path(name));
  const bool stagedFolder = folderExists(staged);
  // A file cannot replace a folder, nor a folder a file. A file over a file is left to the rename.
  if (folderExists(output_)) {
    if (!stagedFolder) throw BuildError(output_ + ": is a folder; give the package file another name with -o");
    if (!looksLikePackageFolder(output_))
      throw BuildError(output_ + ": the folder exists and holds files twpack did not write; remove it or choose another -o");
    // The old package is moved into the staging folder instead of being deleted first, and goes
    // away with that folder. "previous" must therefore not be the name of a staged result.
    const std::string old = withoutTrailingSeparator(path("previous"));
    if (!renameReplacing(output_, old)) throw BuildError(output_ + ": cannot move the previous package out of the way");
    if (!renameReplacing(staged, output_)) {
      renameReplacing(old, output_);
      throw BuildError(output_ + ": cannot move the new package into place");
    }
  } else {
    if (stagedFolder && fileExists(output_))
      throw BuildError(output_ + ": is a file; a package folder needs another name (-o)");
    if (!renameReplacing(staged, output_)) throw BuildError(output_ + ": cannot move the new package into place");
  }
  committed_ = true;
}

}  // namespace tw::twpack
