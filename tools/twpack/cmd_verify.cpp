#include <cstdio>

#include "command.h"
#include "package_in_place.h"
#include "package/archive_extract.h"
#include "package/archive_index.h"
#include "package/archive_verify.h"
#include "package/authenticode.h"
#include "package/entry_digests.h"
#include "package/trailer.h"
#include "util/file_io.h"
#include "util/path.h"
#include "util/sha256.h"
#include "util/text.h"

namespace tw::twpack {
namespace {

int runVerify(const std::vector<std::string>& args);
const Command kVerify{"verify", "verify PACKAGE|INDEX",
                      "checks a package's trailer, every chunk or block of its archives and its signature, or "
                      "every chunk or block of one archive",
                      runVerify};
const CommandRegistration kRegistered(kVerify);

// One entry's line of the report: "ok" with its size and chunks or blocks, or its problem.
bool reportEntry(const std::string& shownAs, const IndexEntry& e, const EntryCheck& c) {
  if (c.ok)
    std::printf("ok %s (%d bytes, %u %s%s)\n", e.name.c_str(), e.size, c.chunks, e.codec == Codec::Lzma2 ? "block" : "chunk",
                c.chunks == 1 ? "" : "s");
  else
    printError(shownAs + ": entry \"" + e.name + "\": " + c.problem);
  return c.ok;
}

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
    if (!reportEntry(shownAs, e, c)) ++bad;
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

// A package's appended archives, read where they lie: every chunk or block of every entry,
// and in the same pass its SHA-256 against the record. The chunks' reports come first, archive
// by archive, then the record's; the number of failing entries, or -1 when an index or the
// record cannot be read.
class PackageVerifier {
 public:
  PackageVerifier(const std::string& package, File& in, const Trailer& t) : package_(package), p_(in, t) {}

  int run() {
    int bad = 0;
    bool unreadable = false;
    for (const char* index : {"setup.idx", "data.idx"}) {
      std::optional<std::vector<IndexEntry>> entries = readIndex(index);
      if (!entries) {
        unreadable = true;
        continue;
      }
      if (std::string(index) == "setup.idx") readRecord(*entries);
      bad += checkIndex(index, *entries);
    }
    if (!unreadable) bad += reportDigests();
    return unreadable ? -1 : bad;
  }

 private:
  std::optional<std::vector<IndexEntry>> readIndex(const std::string& name) {
    const TrailerRecord* r = p_.record(name);
    if (!r) {
      printError(package_ + ": no appended file " + name);
      return std::nullopt;
    }
    try {
      return p_.index(*r);
    } catch (const IndexFormatError& e) {
      printError(package_ + ":" + name + ": " + e.what());
      return std::nullopt;
    }
  }

  void readRecord(const std::vector<IndexEntry>& setupIndex) {
    std::string problem;
    std::optional<std::string> text = p_.entry(setupIndex, "setup.idx", kEntryDigestsName, nullptr, problem);
    if (!text && problem.empty()) return;  // the classic format
    hasRecord_ = true;
    if (text && text->size() > kEntryDigestsMaxSize) problem = "it is too large";
    else if (text) record_ = EntryDigests::parse(*text, problem);
    recordProblem_ = problem;
  }

  int checkIndex(const std::string& index, const std::vector<IndexEntry>& entries) {
    const std::string shownAs = package_ + ":" + index;
    EntryDecoders decoders(true);  // for this archive's volumes only: a kept block is theirs
    int bad = 0;
    for (const IndexEntry& e : entries) {
      const std::string* digest = record_ ? record_->forEntry(index, e.name) : nullptr;
      Sha256 sha;
      EntryCheck c;
      bool decoded = false;
      std::unique_ptr<AppendedVolumesInput> stored = p_.stored(e, c.problem);
      if (stored) {
        try {
          c = verifyEntryBytes(*stored, e, decoders, asciiLower(e.archive), digest ? &sha : nullptr);
          decoded = !c.damaged;
        } catch (const std::exception& x) {
          c = EntryCheck();
          c.problem = x.what();
        }
        if (c.damaged && !stored->missing().empty())
          c.problem = "it continues in " + stored->missing() + ", which is missing";
      }
      if (!reportEntry(shownAs, e, c)) ++bad;
      if (record_ && e.name != kEntryDigestsName)
        noteDigest(shownAs + ": entry \"" + e.name + "\"", decoded ? nullptr : &c.problem, digest, sha);
    }
    std::printf("%s: %zu entr%s, %d damaged\n", shownAs.c_str(), entries.size(), entries.size() == 1 ? "y" : "ies",
                bad);
    return bad;
  }

  // Bytes that decode, whether or not every header agrees, are hashed as an extraction writes
  // them; bytes that do not cannot be.
  // undecodable: why, when the bytes did not decode.
  void noteDigest(const std::string& where, const std::string* undecodable, const std::string* digest,
                  const Sha256& sha) {
    if (!digest) {
      digestFailures_.push_back(where + ": the SHA-256 record has no digest for it");
    } else if (undecodable) {
      digestFailures_.push_back(where + ": " + describeExtractResult(ExtractResult::Damaged) + " (" + *undecodable + ")");
    } else if (sha.hexDigest() != *digest) {
      digestFailures_.push_back(where + ": " + describeExtractResult(ExtractResult::DigestMismatch) + " (SHA-256 " +
                                sha.hexDigest() + ", recorded " + *digest + ")");
    } else {
      ++checked_;
    }
  }

  int reportDigests() {
    if (!hasRecord_) {
      std::printf("%s: no SHA-256 record (a package of the classic format): only the chunks' Adler-32 were checked\n",
                  package_.c_str());
      return 0;
    }
    if (!record_) {
      printError(package_ + ": the SHA-256 record (\"" + kEntryDigestsName + "\") is damaged: " + recordProblem_);
      return 1;
    }
    for (const std::string& f : digestFailures_) printError(f);
    const int bad = static_cast<int>(digestFailures_.size());
    std::printf("%s: SHA-256 of %zu entr%s checked against the record of %zu, %d failing\n", package_.c_str(),
                checked_, checked_ == 1 ? "y" : "ies", record_->size(), bad);
    return bad;
  }

  const std::string& package_;
  PackageInPlace p_;
  bool hasRecord_ = false;
  std::optional<EntryDigests> record_;
  std::string recordProblem_;
  std::vector<std::string> digestFailures_;
  size_t checked_ = 0;
};

int verifyPackage(const std::string& package, File& in, const Trailer& t) {
  std::printf("%s: trailer ok, %zu appended file(s)\n", package.c_str(), t.records.size());
  // Read in place: verify makes no file, not even a scratch copy of the archives.
  const int bad = PackageVerifier(package, in, t).run();
  bool signatureHolds = reportSignature(in, package);
  return bad != 0 || !signatureHolds ? 1 : 0;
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
