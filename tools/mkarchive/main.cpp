// mkarchive: a development tool that writes archives and packages with the library's writers,
// for the demo and the tests. Authors use 'twpack build' instead.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "package/archive_writer.h"
#include "package/package_writer.h"
#include "util/file_io.h"
#include "util/path.h"
#include "util/text.h"

namespace {

// Turns a command line into one call sequence on a writer: construct it, add the files, then
// finish. run picks the form by its first argument; the archive form gathers options, creates the
// folders and lets addFolder walk the source tree, while the package form adds the named files
// directly. Exit codes are 0 for success or requested help, 2 for wrong usage and 1 for an
// exception, which main prints.
const char kUsage[] =
    "usage: mkarchive [OPTIONS] INDEX DATAFOLDER SOURCEFOLDER\n"
    "       mkarchive --package OUTPUT IMAGE FILE...\n"
    "\n"
    "A development tool of Tidewright, for the demo and the tests; authors use 'twpack build'.\n"
    "\n"
    "The first form writes every file below SOURCEFOLDER as an entry (named by its path below\n"
    "SOURCEFOLDER, with \"\\\" between folders, in sorted order) into the archive INDEX with its\n"
    "data file in DATAFOLDER. The second appends FILEs to the executable IMAGE as a package.\n"
    "\n"
    "options:\n"
    "  --data NAME          name of the first volume (default Data.iyz)\n"
    "  --volume-size BYTES  split the data file into volumes of at most BYTES\n"
    "  --disks              put each volume into its own DATAFOLDER\\DiskN folder\n"
    "  --level N            zlib compression level 0-9 (default 9)\n"
    "  --time N             MS-DOS date-time of every entry (default: each file's own)\n";

// Adds the files below root + prefix, calling itself for each folder. root must end with a
// separator and prefix be empty or end with "\": with root "src\" and prefix "docs\", a.txt is
// read from "src\docs\a.txt" and stored as "docs\a.txt". Folders get no entry themselves, so an
// empty one leaves no trace.
void addFolder(tw::ArchiveWriter& w, const std::string& root, const std::string& prefix, bool fixedTime, uint32_t time,
               int& count) {
  std::vector<tw::FolderEntry> entries = tw::listFolder(root + prefix);
  // Makes the entry order independent of the listing's. Names are sorted within each folder, not
  // as whole paths: folder "a" comes before "a.txt", so "a\z" is written first.
  std::sort(entries.begin(), entries.end(),
            [](const tw::FolderEntry& a, const tw::FolderEntry& b) { return a.name < b.name; });
  for (const tw::FolderEntry& e : entries) {
    std::string rel = prefix + e.name;
    if (e.isFolder) {
      addFolder(w, root, rel + "\\", fixedTime, time, count);
      continue;
    }
    std::string path = root + rel;
    w.addFile(rel, path, fixedTime ? time : tw::lastWriteTimeAsDos(path));
    ++count;
  }
}

int run(const std::vector<std::string>& args) {
  // Help that was asked for goes to stdout; a call without arguments is an error and goes to
  // stderr.
  if (args.empty() || args[0] == "--help" || args[0] == "-h") {
    std::fputs(kUsage, args.empty() ? stderr : stdout);
    return args.empty() ? 2 : 0;
  }
  if (args[0] == "--package") {
    if (args.size() < 3) {
      std::fputs(kUsage, stderr);
      return 2;
    }
    tw::PackageWriter p(args[1], args[2]);
    // Each file is stored under its bare name, without the folder it came from.
    for (size_t i = 3; i < args.size(); ++i) p.addFile(tw::fileNameOf(args[i]), args[i]);
    p.finish();
    std::printf("mkarchive: wrote %s: %s with %zu appended file(s)\n", args[1].c_str(), args[2].c_str(),
                p.records().size());
    return 0;
  }
  tw::ArchiveWriterOptions o;
  bool fixedTime = false;
  uint32_t time = 0;
  std::vector<std::string> rest;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // An option that needs a value but stands last is taken as a plain argument and counts towards
    // the three expected below.
    bool hasValue = i + 1 < args.size();
    if (a == "--data" && hasValue) {
      o.dataFileName = args[++i];
    } else if (a == "--volume-size" && hasValue) {
      // Text that is no number gives 0.
      o.volumeSize = tw::parseUInt64(args[++i]).value_or(0);
    } else if (a == "--disks") {
      o.diskFolders = true;
    } else if (a == "--level" && hasValue) {
      o.compressionLevel = tw::readInt32(args[++i], -1);
    } else if (a == "--time" && hasValue) {
      // A flag of its own, because 0 can also be given as the time.
      fixedTime = true;
      time = static_cast<uint32_t>(tw::readInt32(args[++i], 0));
    } else {
      rest.push_back(a);
    }
  }
  if (rest.size() != 3) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  // An INDEX without a folder part, such as "demo.idx", goes into the current folder.
  tw::createFolderChain(tw::folderOf(rest[0]).empty() ? "." : tw::folderOf(rest[0]));
  tw::createFolderChain(rest[1]);
  tw::ArchiveWriter w(rest[0], rest[1], o);
  int count = 0;
  // addFolder joins root and names without adding a separator, so it has to be there already.
  addFolder(w, tw::withTrailingSeparator(rest[2]), "", fixedTime, time, count);
  w.finish();
  std::printf("mkarchive: wrote %s with %d entr%s; data in", rest[0].c_str(), count, count == 1 ? "y" : "ies");
  for (const std::string& v : w.volumePaths()) std::printf(" %s", v.c_str());
  std::printf("\n");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "mkarchive: %s\n", e.what());
    return 1;
  }
}
