/*
 * Builds the inputs the tests run the setup on. writeSetupArchive turns a PackageSpec into
 * setup.idx and setup.iyz; the appended package packs that pair behind a stub, while the loose one
 * leaves it beside a copy of the runtime. Folder arguments must end with a backslash, since file
 * names are joined to them as they are. A solid data archive and a small GIF picture can be made
 * as well.
 */
#include "test_package.h"

#include <windows.h>

#include <vector>

#include "build_solid_archive.h"
#include "package/archive_format.h"
#include "package/archive_writer.h"
#include "package/package_writer.h"
#include "support/temp_folder.h"
#include "util/file_io.h"

namespace tw::test {

namespace {
// The high word 0x3021 packs year 24 after 1980, month 1 and day 1; the low word 0 is midnight.
constexpr uint32_t kDosTime = 0x30210000;  // 2004-01-01 00:00
}

std::string hostPath(const std::string& unixPath) {
  // Expects an absolute path: "/a/b" becomes "Z:\a\b". Without the leading slash the result would
  // be relative to the drive's current folder.
  std::string p = "Z:" + unixPath;
  for (char& c : p) {
    if (c == '/') c = '\\';
  }
  return p;
}

std::string runtimePath() { return hostPath(TW_SETUP_EXE); }

std::string englishLanguage() { return readFile(hostPath(TW_SOURCE_DIR "/data/languages/English.lng")); }

void writeSetupArchive(const std::string& folder, const PackageSpec& spec) {
  ArchiveWriterOptions options;
  options.dataFileName = "setup.iyz";
  options.compressionLevel = spec.compressionLevel;
  ArchiveWriter writer(folder + "setup.idx", folder, options);
  // An unset script or language leaves its entry out altogether, which is how tests get a package
  // lacking one; an empty string still adds an entry.
  if (spec.script) writer.addBytes("setup.mtw", *spec.script, kDosTime);
  if (spec.language) writer.addBytes("setup.lng", *spec.language, kDosTime);
  for (const auto& [name, bytes] : spec.entries) writer.addBytes(name, bytes, kDosTime);
  writer.finish();
}

std::string buildAppendedPackage(const std::string& folder, const PackageSpec& spec) {
  std::string parts = folder + "parts\\";
  createFolderChain(parts);
  writeSetupArchive(parts, spec);
  std::string out = folder + "setup.exe";
  PackageWriter writer(out, spec.stub.empty() ? runtimePath() : spec.stub);
  writer.addFile("setup.idx", parts + "setup.idx");
  writer.addFile("setup.iyz", parts + "setup.iyz");
  writer.finish();
  // Only after finish, as the writer was given paths into this folder.
  removeFolderTree(parts);
  return out;
}

std::string buildLoosePackage(const std::string& folder, const PackageSpec& spec) {
  std::string out = folder + "setup.exe";
  CopyFileA(runtimePath().c_str(), out.c_str(), FALSE);
  writeSetupArchive(folder, spec);
  return out;
}

std::vector<IndexEntry> writeSolidDataArchive(const std::string& folder,
                                              const std::vector<std::pair<std::string, std::string>>& files,
                                              uint32_t dosTime, uint32_t blockLimit) {
  const std::string sources = folder + "sources\\";
  createFolderChain(sources);
  std::vector<twpack::SolidInput> inputs;
  for (const auto& [name, bytes] : files) {
    // Numbered by position ("0", "1", ...), so an archive name need not be a valid file name on
    // disk.
    const std::string source = sources + std::to_string(inputs.size());
    writeFile(source, bytes);
    inputs.push_back(twpack::SolidInput{name, source, bytes.size(), dosTime, 0});
  }
  twpack::SolidArchive archive =
      twpack::writeSolidArchive(inputs, folder + "Data.idx", folder + "Data.iyz", 1, 2, blockLimit, twpack::kLoneBlockSize, {}, {});
  removeFolderTree(sources);
  return archive.entries;
}

std::string makeGif(int width, int height) {
  // Every pixel is sent as a literal code of 3 bits with a clear code after every second one,
  // so the decoder's table never grows past 3-bit codes.
  std::string g = "GIF89a";
  auto put16 = [&g](int v) {
    g += static_cast<char>(v & 0xFF);
    g += static_cast<char>((v >> 8) & 0xFF);
  };
  put16(width);
  put16(height);
  g += '\xF1';  // global colour table of 4 entries
  g += '\0';
  g += '\0';
  const unsigned char palette[12] = {0xC0, 0x20, 0x20, 0xFF, 0xFF, 0x00, 0, 0, 0, 0xFF, 0xFF, 0xFF};
  g.append(reinterpret_cast<const char*>(palette), sizeof palette);
  g += ',';
  put16(0);
  put16(0);
  put16(width);
  put16(height);
  g += '\0';
  g += '\x02';  // minimum code size
  std::vector<unsigned char> data;
  uint32_t acc = 0;
  int bits = 0;
  // Packs codes from the low bit up. A 2 by 1 picture sends 4, 0, 0, 5, which gives the bytes 04
  // 0A.
  auto emit = [&](int code) {
    acc |= static_cast<uint32_t>(code) << bits;
    bits += 3;
    while (bits >= 8) {
      data.push_back(static_cast<unsigned char>(acc & 0xFF));
      acc >>= 8;
      bits -= 8;
    }
  };
  // Starts at 2 so that the stream opens with a clear code.
  int sinceClear = 2;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      if (sinceClear == 2) {
        emit(4);
        sinceClear = 0;
      }
      bool frame = x == 0 || y == 0 || x == width - 1 || y == height - 1;
      emit(frame ? 0 : 1);
      ++sinceClear;
    }
  }
  emit(5);
  if (bits > 0) data.push_back(static_cast<unsigned char>(acc & 0xFF));
  // Data goes out in blocks of at most 255 bytes, each after its length byte: 600 bytes become
  // 255, 255 and 90. The zero length that follows ends the list.
  for (size_t i = 0; i < data.size(); i += 255) {
    size_t n = std::min<size_t>(255, data.size() - i);
    g += static_cast<char>(n);
    g.append(reinterpret_cast<const char*>(&data[i]), n);
  }
  g += '\0';
  g += ';';
  return g;
}

}  // namespace tw::test
