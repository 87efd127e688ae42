/*
 * Extracts entries of an archive into a folder: those named on the command line or, when none is
 * named, each distinct name in the index. The entries share one extractor and one scratch file,
 * and a failed entry is reported and counted while the loop moves on to the next. Exceptions are
 * caught per entry, so one bad entry does not skip the removal of the scratch folder after the
 * loop. Status is 2 for bad usage, 1 for any failure and 0 otherwise.
 */
#include <cstdio>
#include <set>

#include "command.h"
#include "package/archive_extract.h"
#include "package/archive_index.h"
#include "package/entry_path.h"
#include "util/file_io.h"
#include "util/path.h"
#include "util/text.h"

namespace tw::twpack {
namespace {

int runExtract(const std::vector<std::string>& args);
const Command kExtract{"extract", "extract INDEX [ENTRY...] -C DIR",
                       "extracts the named entries of an archive, or all of them, into DIR", runExtract};
const CommandRegistration kRegistered(kExtract);

std::string entryError(const std::string& index, const std::string& entry, const std::string& text) {
  return index + ": entry \"" + entry + "\": " + text;
}

int runExtract(const std::vector<std::string>& args) {
  if (wantsHelp(kExtract, args)) return 0;
  std::string index, dir;
  std::vector<std::string> names;
  for (size_t i = 0; i < args.size(); ++i) {
    // Past the help check, only -C is an option: the first other argument is the index and the
    // rest are entry names, even if they start with '-'. A repeated -C replaces the earlier
    // folder.
    if (args[i] == "-C") {
      if (i + 1 == args.size()) {
        printError("-C needs a folder; see 'twpack extract --help'");
        return 2;
      }
      dir = args[++i];
    } else if (index.empty()) {
      index = args[i];
    } else {
      names.push_back(args[i]);
    }
  }
  if (index.empty() || dir.empty()) {
    printError("extract takes INDEX [ENTRY...] -C DIR; see 'twpack extract --help'");
    return 2;
  }
  if (!requireFile(index)) return 1;
  if (names.empty()) {
    // Every entry once: the routine finds the first line of a name, so a later line of the
    // same name (ASCII case ignored) can never be extracted.
    std::set<std::string> seen;
    try {
      for (const IndexEntry& e : readIndex(index)) {
        // insert().second is true only for a name not seen before. With Data.txt followed by
        // DATA.TXT both keys are data.txt, so the first is kept and the second only gets the
        // notice.
        if (seen.insert(asciiLower(e.name)).second) {
          names.push_back(e.name);
        } else {
          std::fprintf(stderr, "twpack: %s: entry \"%s\" is listed again; only its first line counts\n",
                       index.c_str(), e.name.c_str());
        }
      }
    } catch (const IndexFormatError& e) {
      printError(e.what());
      return 1;
    }
  }
  std::string source = folderOf(index);
  // An index given as a bare file name has no folder part, so its source folder is the current
  // one.
  if (source.empty()) source = ".";
  if (!createFolderChain(dir)) {
    printError(dir + ": cannot create the folder");
    return 1;
  }
  std::string scratchFolder = createUniqueFolder(systemTempFolder(), "twpack-");
  std::string scratch = scratchFolder + "entry.tmp";
  ArchiveExtractor extractor;
  int failures = 0;
  for (const std::string& name : names) {
    // No value means the name cannot be placed inside dir; it counts as a failure before any
    // folder is made for it.
    std::optional<std::string> relative = entryRelativePath(name);
    if (!relative) {
      printError(entryError(index, name, "the name would leave " + dir + "; not extracted"));
      ++failures;
      continue;
    }
    std::string target = joinPath(dir, *relative);
    createFolderChain(folderOf(target));
    int32_t done = 0;
    try {
      ExtractResult r = extractor.ExtractArchiveEntry(index, source, name, scratch, target, false, done, {});
      if (r == ExtractResult::Extracted) {
        // The bytes written, which is what the index says unless its line and the chunks disagree.
        std::printf("%s -> %s (%d bytes)\n", name.c_str(), target.c_str(), done);
        continue;
      }
      std::string text = std::string(describeExtractResult(r)) + " (code " + std::to_string(static_cast<int>(r)) + ")";
      if (r == ExtractResult::VolumeNeeded) text += "; the next volume was expected at " + extractor.PendingVolumePath();
      if (r == ExtractResult::Damaged) text += ": " + extractor.damage();
      if (r == ExtractResult::TargetExists) text += ": " + target;
      printError(entryError(index, name, text));
    } catch (const IndexFormatError& e) {
      printError(e.what());  // it names the index and the entry itself
    } catch (const std::exception& e) {
      printError(entryError(index, name, e.what()));
    }
    // Reached after each result other than Extracted and after either handler; a success has
    // already continued.
    ++failures;
  }
  removeFolderTree(scratchFolder);
  if (failures) std::fprintf(stderr, "twpack: %d of %zu entries not extracted\n", failures, names.size());
  return failures ? 1 : 0;
}

}  // namespace
}  // namespace tw::twpack
