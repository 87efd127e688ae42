#include "build_package.h"

#include <stdexcept>
#include <thread>

#include "build_chunk_compressor.h"
#include "build_chunk_pipeline.h"
#include "build_copies.h"
#include "build_disk_split.h"
#include "build_error.h"
#include "build_interrupt.h"
#include "build_progress.h"
#include "build_solid_archive.h"
#include "build_signing.h"
#include "build_staging.h"
#include "package/archive_format.h"
#include "package/archive_volume.h"
#include "package/archive_writer.h"
#include "package/entry_digests.h"
#include "package/package_writer.h"
#include "util/file_io.h"
#include "util/path.h"
#include "util/sha256.h"

namespace tw::twpack {

namespace {

constexpr size_t kCopyBlock = 1 << 20;

void stopIfInterrupted() {
  if (interrupted()) throw BuildInterrupted();
}

void copyBytes(File& from, File& to, uint64_t n, std::string& buffer) {
  buffer.resize(kCopyBlock);
  while (n > 0) {
    stopIfInterrupted();
    size_t part = static_cast<size_t>(std::min<uint64_t>(n, kCopyBlock));
    from.readExact(buffer.data(), part);
    to.write(buffer.data(), part);
    n -= part;
  }
}

void copyFile(const std::string& from, const std::string& to) {
  File in = File::open(from, OpenMode::Read);
  File out = File::open(to, OpenMode::Create);
  std::string buffer;
  copyBytes(in, out, in.size(), buffer);
  out.close();
}

uint64_t fileSize(const std::string& path) { return File::open(path, OpenMode::Read).size(); }

void makeFolder(const std::string& path) {
  if (!createFolderChain(path)) throw IoError(IoErrorKind::Failed, path, "cannot create the folder " + path);
}

// The archive names of a layout: lower case inside a single executable, as its trailer
// names the appended files; capitalised in folders, as the runtime looks for them.
struct ArchiveNames {
  std::string setupIndex, setupData, dataIndex, dataData;
};

ArchiveNames namesFor(PackageLayout layout) {
  if (layout == PackageLayout::SingleExe) return {"setup.idx", "setup.iyz", "data.idx", "data.iyz"};
  return {"Setup.idx", "Setup.iyz", "Data.idx", "Data.iyz"};
}

class PackageBuild {
 public:
  PackageBuild(BuildProject& project, const BuildOptions& options)
      : p_(project), o_(options), stage_(project.output), names_(namesFor(project.layout)) {}

  BuildResult run() {
    result_.output = p_.output;
    switch (p_.layout) {
      case PackageLayout::SingleExe:
        archiveFolder_ = stage_.folder();
        dataFolder_ = stage_.folder();
        break;
      case PackageLayout::Loose:
        archiveFolder_ = stage_.path("out\\");
        dataFolder_ = archiveFolder_;
        break;
      case PackageLayout::MultiDisk:
        archiveFolder_ = stage_.path("out\\Disk1\\");
        dataFolder_ = stage_.path("work\\");
        break;
    }
    makeFolder(archiveFolder_);
    makeFolder(dataFolder_);

    std::vector<IndexEntry> entries = writeDataArchive();
    stopIfInterrupted();
    if (o_.signing.enabled()) signUninstaller();
    writeSetupArchive();
    stopIfInterrupted();
    switch (p_.layout) {
      case PackageLayout::SingleExe:
        layOutSingleExe();
        break;
      case PackageLayout::Loose:
        placeStub(archiveFolder_ + "setup.exe");
        result_.packageBytes = folderBytes(archiveFolder_);
        stopIfInterrupted();
        stage_.commit("out");
        break;
      case PackageLayout::MultiDisk:
        layOutDisks(entries);
        break;
    }
    return result_;
  }

 private:
  std::vector<IndexEntry> writeDataArchive() {
    if (o_.codec == Codec::Lzma2) return writeSolidDataArchive();
    ArchiveWriterOptions options;
    options.dataFileName = names_.dataData;
    ArchiveWriter writer(dataFolder_ + names_.dataIndex, dataFolder_, options);

    std::vector<PipelineInput> inputs;
    std::vector<CopyCandidate> candidates;
    uint64_t total = 0;
    for (const DataFile& d : p_.data) {
      inputs.push_back(PipelineInput{d.name, d.source, d.time});
      candidates.push_back(CopyCandidate{d.source, d.size});
      total += d.size;
    }
    // Without two files of the same bytes this changes nothing: the archive is the one twpack
    // wrote before copies were stored once.
    std::vector<size_t> same = findCopies(candidates);
    for (size_t i = 0; i < inputs.size(); ++i)
      if (same[i] != i) inputs[i].copyOf = same[i];
    ProgressBar bar(!o_.quiet && ProgressBar::stderrIsTerminal(), inputs.size(), total);
    unsigned jobs = o_.jobs ? o_.jobs : std::max(1u, std::thread::hardware_concurrency());
    std::vector<uint64_t> lengths;
    try {
      lengths = ChunkPipeline(jobs, dataLevel(o_))
                    .run(inputs, writer, [&](size_t files, uint64_t bytes) { bar.update(files, bytes); },
                         [] { return interrupted(); }, &dataDigests_);
    } catch (const std::invalid_argument& e) {
      throw BuildError(p_.scriptPath + ": " + e.what());
    }
    writer.finish();
    bar.finish();

    for (size_t i = 0; i < p_.data.size(); ++i) {
      if (lengths[i] != p_.data[i].size)
        p_.warnings.push_back(atLine(p_.scriptPath, p_.data[i].line,
                                     p_.data[i].source + " changed while it was packed; the package holds " +
                                         std::to_string(lengths[i]) + " bytes of it"));
      result_.bytes += lengths[i];
    }
    result_.files = p_.data.size();
    for (const Component& c : p_.components) {
      ComponentSize size{c.section, 0};
      for (size_t i : c.files) size.size += lengths[i];
      result_.sizes.push_back(size);
    }
    return writer.entries();
  }

  // The entries of each component together, in the component's order; a file of several
  // components goes with the first.
  std::vector<IndexEntry> writeSolidDataArchive() {
    std::vector<SolidInput> inputs;
    std::vector<size_t> dataOf;
    std::vector<bool> placed(p_.data.size(), false);
    uint64_t total = 0;
    auto add = [&](size_t i, size_t group) {
      if (placed[i]) return;
      placed[i] = true;
      const DataFile& d = p_.data[i];
      inputs.push_back(SolidInput{d.name, d.source, d.size, d.time, group});
      dataOf.push_back(i);
      total += d.size;
    };
    for (size_t c = 0; c < p_.components.size(); ++c)
      for (size_t i : p_.components[c].files) add(i, c);
    for (size_t i = 0; i < p_.data.size(); ++i) add(i, p_.components.size());

    // On disks a block must fit on one, stream and header: LZMA2 adds at most
    // maxSolidStoredLength's surplus to its data.
    uint64_t blockLimit = kSolidBlockSize;
    if (p_.layout == PackageLayout::MultiDisk) {
      uint64_t room = p_.diskSize > kSolidBlockHeaderSize + 64 ? p_.diskSize - kSolidBlockHeaderSize - 64 : 1;
      blockLimit = std::max<uint64_t>(1, std::min<uint64_t>(blockLimit, room * 16 / 17));
    }
    ProgressBar bar(!o_.quiet && ProgressBar::stderrIsTerminal(), inputs.size(), total);
    unsigned jobs = o_.jobs ? o_.jobs : std::max(1u, std::thread::hardware_concurrency());
    SolidArchive archive = writeSolidArchive(
        inputs, dataFolder_ + names_.dataIndex, dataFolder_ + names_.dataData, dataLevel(o_), jobs,
        static_cast<uint32_t>(blockLimit), kLoneBlockSize, [&](size_t files, uint64_t bytes) { bar.update(files, bytes); },
        [] { return interrupted(); });
    bar.finish();
    blockStarts_ = archive.blockStarts;

    std::vector<uint64_t> lengths(p_.data.size(), 0);
    dataDigests_.assign(p_.data.size(), std::string());
    for (size_t k = 0; k < inputs.size(); ++k) {
      lengths[dataOf[k]] = inputs[k].size;
      dataDigests_[dataOf[k]] = archive.digests[k];
    }
    for (uint64_t n : lengths) result_.bytes += n;
    result_.files = p_.data.size();
    for (const Component& c : p_.components) {
      ComponentSize size{c.section, 0};
      for (size_t i : c.files) size.size += lengths[i];
      result_.sizes.push_back(size);
    }
    return archive.entries;
  }

  void writeSetupArchive() {
    std::string packaged = scriptWithSizes(p_.scriptText, p_.script, result_.sizes, p_.scriptPath, p_.warnings);
    ArchiveWriterOptions options;
    options.dataFileName = names_.setupData;
    ChunkCompressor compressor(o_.codec == Codec::Deflate ? dataLevel(o_) : kDefaultLevel);
    options.compressor = [&compressor](std::string_view piece, std::string& chunk) { compressor.compress(piece, chunk); };
    ArchiveWriter writer(archiveFolder_ + names_.setupIndex, archiveFolder_, options);
    // Every entry goes into the SHA-256 record, the record itself last.
    EntryDigests record;
    writer.addBytes("setup.mtw", packaged, p_.scriptTime);
    record.add("setup", "setup.mtw", sha256Hex(packaged));
    for (const SetupFile& f : p_.setupFiles) {
      const std::string bytes = f.source.empty() ? f.bytes : readWholeFile(f.source);
      writer.addBytes(f.name, bytes, f.time);
      record.add("setup", f.name, sha256Hex(bytes));
    }
    for (size_t i = 0; i < p_.data.size(); ++i) record.add("data", p_.data[i].name, dataDigests_[i]);
    writer.addBytes(kEntryDigestsName, record.text(), p_.scriptTime);
    writer.finish();
  }

  // The uninstaller goes into the Windows folder on every machine the package reaches: it is
  // signed as it is packed, the author's file stays as it was.
  void signUninstaller() {
    for (SetupFile& f : p_.setupFiles) {
      if (f.name != "unmtw32.ex_" || f.source.empty()) continue;
      const std::string signedCopy = stage_.path("unmarlowen-signed.exe");
      signExecutable(o_.signing, f.source, signedCopy);
      f.source = signedCopy;
    }
  }

  // The runtime beside the archives, signed when the package is.
  void placeStub(const std::string& target) {
    if (o_.signing.enabled())
      signExecutable(o_.signing, p_.stub, target);
    else
      copyFile(p_.stub, target);
  }

  void layOutSingleExe() {
    const std::string staged = stage_.path("package.exe");
    {
      PackageWriter writer(staged, p_.stub);
      for (const std::string* name : {&names_.setupIndex, &names_.setupData, &names_.dataIndex, &names_.dataData}) {
        stopIfInterrupted();
        writer.addFile(*name, archiveFolder_ + *name);
      }
      writer.finish();
    }
    std::string done = "package.exe";
    if (o_.signing.enabled()) {
      // The signature covers the trailer too; it goes behind it, where readers look past it.
      done = "package-signed.exe";
      signExecutable(o_.signing, staged, stage_.path(done), p_.output);
    }
    result_.packageBytes = fileSize(stage_.path(done));
    stopIfInterrupted();
    stage_.commit(done);
  }

  void layOutDisks(const std::vector<IndexEntry>& entries) {
    const std::string disk1 = archiveFolder_;
    placeStub(disk1 + "setup.exe");
    const uint64_t fixed = fileSize(disk1 + "setup.exe") + fileSize(disk1 + names_.setupIndex) +
                           fileSize(disk1 + names_.setupData);
    const uint64_t indexBound = dataIndexSizeBound(entries, p_.diskSize);
    const int line = p_.script.entry("Files", "Disksize")->line;
    if (fixed + indexBound > p_.diskSize)
      throw BuildError(atLine(p_.scriptPath, line,
                              "Disksize " + std::to_string(p_.diskSize) + " is too small: Disk1 needs " +
                                  std::to_string(fixed + indexBound) +
                                  " bytes for setup.exe, the setup archive and Data.idx before any data"));
    const std::string stream = dataFolder_ + names_.dataData;
    File in = File::open(stream, OpenMode::Read);
    DiskSplit split = splitIntoDisks(entries, in.size(), p_.diskSize - fixed - indexBound, p_.diskSize, blockStarts_);

    File index = File::open(disk1 + names_.dataIndex, OpenMode::Create);
    index.write(dataIndexText(entries, split, names_.dataData));
    index.close();
    std::string buffer;
    for (size_t k = 0; k < split.volumeSizes.size(); ++k) {
      const std::string folder = stage_.path("out\\Disk" + std::to_string(k + 1) + "\\");
      makeFolder(folder);
      File out = File::open(folder + volumeNameAt(names_.dataData, static_cast<int>(k)), OpenMode::Create);
      copyBytes(in, out, split.volumeSizes[k], buffer);
      out.close();
    }
    result_.disks = split.volumeSizes.size();
    result_.packageBytes = folderBytes(stage_.path("out\\"));
    stopIfInterrupted();
    stage_.commit("out");
  }

  static uint64_t folderBytes(const std::string& folder) {
    uint64_t total = 0;
    for (const FolderEntry& e : listFolder(folder))
      total += e.isFolder ? folderBytes(joinPath(folder, e.name)) : fileSize(joinPath(folder, e.name));
    return total;
  }

  BuildProject& p_;
  const BuildOptions& o_;
  StagingArea stage_;
  ArchiveNames names_;
  std::string archiveFolder_;  // where the setup archive (and in folders, the package) goes
  std::string dataFolder_;     // where the data archive is written first
  std::vector<uint64_t> blockStarts_;  // a solid archive's blocks: where a disk may end
  BuildResult result_;
  std::vector<std::string> dataDigests_;  // of each data entry, as packed
};

}  // namespace

BuildResult buildPackage(BuildProject& project, const BuildOptions& options) {
  return PackageBuild(project, options).run();
}

}  // namespace tw::twpack
