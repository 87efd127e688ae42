#include <cstdio>

#include "command.h"
#include "package/archive_index.h"
#include "package/archive_verify.h"
#include "util/file_io.h"
#include "util/path.h"

namespace tw::twpack {
namespace {

int runVerify(const std::vector<std::string>& args);
const Command kVerify{"verify", "verify INDEX",
                      "decodes every entry of an archive and checks each chunk's or block's Adler-32 and size", runVerify};
const CommandRegistration kRegistered(kVerify);

int runVerify(const std::vector<std::string>& args) {
  if (wantsHelp(kVerify, args)) return 0;
  if (args.size() != 1) {
    printError("verify takes one INDEX; see 'twpack verify --help'");
    return 2;
  }
  const std::string& index = args[0];
  if (!requireFile(index)) return 1;
  std::vector<IndexEntry> entries;
  try {
    entries = readIndex(index);
  } catch (const IndexFormatError& e) {
    printError(e.what());
    return 1;
  }
  std::string source = folderOf(index);
  if (source.empty()) source = ".";
  int bad = 0;
  for (const IndexEntry& e : entries) {
    EntryCheck c;
    try {
      c = verifyArchiveEntry(source, e);
    } catch (const std::exception& x) {
      c.problem = x.what();
    }
    if (c.ok) {
      std::printf("ok %s (%d bytes, %u %s%s)\n", e.name.c_str(), e.size, c.chunks,
                  e.codec == Codec::Lzma2 ? "block" : "chunk", c.chunks == 1 ? "" : "s");
    } else {
      printError(index + ": entry \"" + e.name + "\": " + c.problem);
      ++bad;
    }
  }
  std::printf("%s: %zu entr%s, %d damaged\n", index.c_str(), entries.size(), entries.size() == 1 ? "y" : "ies", bad);
  return bad ? 1 : 0;
}

}  // namespace
}  // namespace tw::twpack
