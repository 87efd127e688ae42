#include <cstdio>

#include "command.h"
#include "package_scratch.h"
#include "package/archive_extract.h"
#include "package/archive_index.h"
#include "package/archive_verify.h"
#include "package/authenticode.h"
#include "package/entry_digests.h"
#include "package/trailer.h"
#include "util/file_io.h"
#include "util/path.h"

namespace tw::twpack {
namespace {

int runVerify(const std::vector<std::string>& args);
const Command kVerify{"verify", "verify PACKAGE|INDEX",
                      "checks a package's trailer, every chunk or block of its archives and its signature, or "
                      "every chunk or block of one archive",
                      runVerify};
const CommandRegistration kRegistered(kVerify);

// Every entry of the archive whose index is at index: the number of damaged ones, or -1 when
// the index itself cannot be read.
int verifyIndex(const std::string& index, const std::string& shownAs) {
  std::vector<IndexEntry> entries;
  try {
    entries = readIndex(index);
  } catch (const IndexFormatError& e) {
    printError(shownAs == index ? std::string(e.what()) : shownAs + ": " + e.what());
    return -1;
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
      printError(shownAs + ": entry \"" + e.name + "\": " + c.problem);
      ++bad;
    }
  }
  std::printf("%s: %zu entr%s, %d damaged\n", shownAs.c_str(), entries.size(), entries.size() == 1 ? "y" : "ies", bad);
  return bad;
}

// What the signature says; false when it is there and does not hold.
bool reportSignature(File& in, const std::string& package) {
  SignatureCheck s = checkSignature(in);
  if (!s.present) {
    std::printf("%s: signature: none\n", package.c_str());
    return true;
  }
  if (!s.readable) {
    printError(package + ": signature: " + s.problem);
    return false;
  }
  if (s.matches) {
    std::printf("%s: signature: signed by %s; the signed bytes match\n", package.c_str(), s.subject.c_str());
    return true;
  }
  printError(package + ": signature: signed by " + s.subject +
             "; the signed bytes do not match: the package was changed after it was signed");
  return false;
}

// Every entry of both archives against the SHA-256 record, each extracted into the scratch
// folder and removed again. The number of failing entries (a record that cannot be read
// counts as one); a package without a record has nothing to check.
int checkDigests(const std::string& package, const std::string& folder) {
  ArchiveExtractor extractor;
  int32_t done = 0;
  const std::string setupIndex = joinPath(folder, "setup.idx"), recordPath = joinPath(folder, "record.tmp");
  const std::string scratch = joinPath(folder, "scratch.tmp"), out = joinPath(folder, "entry.tmp");
  ExtractResult got = extractor.ExtractArchiveEntry(setupIndex, folder, kEntryDigestsName, scratch, recordPath, false, done, {});
  if (got == ExtractResult::EntryMissing) {
    std::printf("%s: no SHA-256 record (a package of the classic format): only the chunks' Adler-32 were checked\n",
                package.c_str());
    return 0;
  }
  std::string problem = got == ExtractResult::Extracted ? "" : describeExtractResult(got);
  std::optional<EntryDigests> record;
  if (problem.empty()) {
    if (File::open(recordPath, OpenMode::Read).size() > kEntryDigestsMaxSize) problem = "it is too large";
    else record = EntryDigests::parse(readWholeFile(recordPath), problem);
    deleteFile(recordPath);
  }
  if (!record) {
    printError(package + ": the SHA-256 record (\"" + kEntryDigestsName + "\") is damaged: " + problem);
    return 1;
  }
  const size_t recorded = record->size();
  extractor.setDigests(std::move(*record));
  int bad = 0;
  size_t checked = 0;
  for (const char* index : {"setup.idx", "data.idx"}) {
    const std::string indexPath = joinPath(folder, index);
    for (const IndexEntry& e : readIndex(indexPath)) {
      if (e.name == kEntryDigestsName) continue;
      const std::string where = package + ":" + index + ": entry \"" + e.name + "\"";
      if (!extractor.digests().forEntry(indexPath, e.name)) {
        printError(where + ": the SHA-256 record has no digest for it");
        ++bad;
        continue;
      }
      ExtractResult r = extractor.ExtractArchiveEntry(indexPath, folder, e.name, scratch, out, false, done, {});
      deleteFile(out);
      if (r == ExtractResult::Extracted) {
        ++checked;
        continue;
      }
      printError(where + ": " + describeExtractResult(r) +
                 (extractor.damage().empty() ? std::string() : " (" + extractor.damage() + ")"));
      ++bad;
    }
  }
  std::printf("%s: SHA-256 of %zu entr%s checked against the record of %zu, %d failing\n", package.c_str(), checked,
              checked == 1 ? "y" : "ies", recorded, bad);
  return bad;
}

int verifyPackage(const std::string& package, File& in, const Trailer& t) {
  std::printf("%s: trailer ok, %zu appended file(s)\n", package.c_str(), t.records.size());
  PackageScratch scratch(in, t);
  int bad = 0;
  bool unreadable = false;
  for (const char* index : {"setup.idx", "data.idx"}) {
    const std::string at = scratch.path(index);
    if (!fileExists(at)) {
      printError(package + ": no appended file " + index);
      unreadable = true;
      continue;
    }
    int damaged = verifyIndex(at, package + ":" + index);
    if (damaged < 0) unreadable = true;
    else bad += damaged;
  }
  if (!unreadable) bad += checkDigests(package, scratch.folder());
  bool signatureHolds = reportSignature(in, package);
  return bad || unreadable || !signatureHolds ? 1 : 0;
}

int runVerify(const std::vector<std::string>& args) {
  if (wantsHelp(kVerify, args)) return 0;
  if (args.size() != 1) {
    printError("verify takes one PACKAGE or INDEX; see 'twpack verify --help'");
    return 2;
  }
  const std::string& path = args[0];
  if (!requireFile(path)) return 1;
  {
    File in = File::open(path, OpenMode::Read);
    Trailer t = readTrailer(in);
    switch (t.status) {
      case TrailerStatus::Found: return verifyPackage(path, in, t);
      case TrailerStatus::Corrupt: printError(path + ": the package trailer is corrupt: " + t.problem); return 1;
      case TrailerStatus::NotTagged:
        printError(path + ": an executable without appended files, not a package");
        return 1;
      case TrailerStatus::NoMagic: {
        char mz[2] = {};
        in.seek(0);
        if (in.readUpTo(mz, 2) == 2 && mz[0] == 'M' && mz[1] == 'Z') {
          printError(path + ": no end magic: an executable, but not a package, or a damaged one");
          return 1;
        }
        break;
      }
    }
  }
  int damaged = verifyIndex(path, path);
  return damaged == 0 ? 0 : 1;
}

}  // namespace
}  // namespace tw::twpack
