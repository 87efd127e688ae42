// Writes packages and archives byte by byte, as any writer that follows the formats may, into
// a folder, together with the files they should yield (under expected\). The twpack tests run
// the tool on them.
#include <cstdio>
#include <string>

#include "support/format_bytes.h"
#include "support/temp_folder.h"
#include "util/file_io.h"

using namespace tw;
using namespace tw::test;

namespace {

std::string text(size_t n, char seed) {
  std::string s;
  while (s.size() < n) s += std::string("line ") + seed + std::to_string(s.size()) + " of a hand-made entry\r\n";
  s.resize(n);
  return s;
}

void put(const std::string& dir, const std::string& name, const std::string& bytes) {
  createFolderChain(dir + folderOf(name));
  writeFile(dir + name, bytes);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: handmade FOLDER\n");
    return 2;
  }
  std::string d = withTrailingSeparator(argv[1]);
  try {
    // A package whose records are not in file order, whose name fields carry left-overs and
    // which has bytes after its end magic.
    std::string image = "MZ" + std::string(500, '\x90');
    std::string idx = "setup index bytes", iyz = text(3000, 'p');
    std::string body = image + "gap" + iyz + "between" + idx;
    uint32_t iyzAt = static_cast<uint32_t>(image.size() + 3), idxAt = iyzAt + 3000 + 7;
    put(d, "pkg.exe",
        packageBytes(body,
                     {{"setup.idx", idxAt, static_cast<uint32_t>(idx.size()), 'Q'},
                      {"setup.iyz", iyzAt, 3000, '\xFF'},
                      {"mz.bin", 0, 2, 'x'}},
                     "signature or other bytes after the magic"));
    put(d, "expected\\pkg\\setup.idx", idx);
    put(d, "expected\\pkg\\setup.iyz", iyz);
    put(d, "expected\\pkg\\mz.bin", "MZ");
    put(d, "corrupt.exe", packageBytes(image, {{"ok.txt", 0, 1}, {"..", 0, 1}}));
    put(d, "loose.exe", image + "guard.." + handEndMagic() + std::string(100, '\0'));

    // An archive over two disk folders: one entry starts in Disk1 and ends in Disk2, split in
    // the middle of a chunk; the index lists names with path variables and reserved names.
    std::string readme = text(200, 'r'), app = text(131072 + 5000, 'a'), licence = text(9000, 'l');
    std::string appChunks = chunksOf(app);
    std::string v0 = "junk before" + chunkBytes({readme});
    size_t appAt = v0.size();
    v0 += appChunks;
    std::string licChunks = chunksOf(licence, 4096);
    size_t licAt = v0.size();
    v0 += licChunks;
    // Inside the stream of the entry's first chunk.
    size_t split = appAt + chunkBytes({app.substr(0, 131072)}).size() / 2;
    put(d, "disks\\Disk1\\Data.iyz", v0.substr(0, split));
    put(d, "disks\\Disk2\\Data.i01", v0.substr(split));
    std::string lines = indexLine("readme.txt", "Data.iyz", 11, static_cast<int64_t>(appAt - 11), 200, 807731200) +
                        indexLine("%componentdir%\\bin\\app.exe", "Data.iyz", appAt, appChunks.size(), app.size(),
                                  807731200) +
                        indexLine("//LICENSE", "Data.i01", licAt - split, licChunks.size(), licence.size(), -1) +
                        indexLine("empty.txt", "Data.iyz", 0, 0, 0, 0) +
                        indexLine("..\\escape.txt", "Data.iyz", 11, static_cast<int64_t>(appAt - 11), 200, 0);
    put(d, "disks\\Disk1\\Data.idx", lines);
    put(d, "expected\\disks\\readme.txt", readme);
    put(d, "expected\\disks\\%componentdir%\\bin\\app.exe", app);
    put(d, "expected\\disks\\LICENSE", licence);
    put(d, "expected\\disks\\empty.txt", "");

    // Damage: a chunk with a wrong Adler-32 in its header (extraction never looks, verify
    // does) and a chunk whose stream is broken.
    std::string good = text(1000, 'g');
    std::string wrongAdler = chunkBytes({good, {}, {}, 0x12345678});
    std::string broken = zlibStream(good);
    broken[broken.size() / 2] ^= 0x40;
    std::string brokenChunk = chunkBytes({good, {}, {}, {}, broken});
    std::string data = wrongAdler + brokenChunk;
    put(d, "damaged\\Data.iyz", data);
    put(d, "damaged\\Data.idx",
        indexLine("adler.txt", "Data.iyz", 0, wrongAdler.size(), 1000, 0) +
            indexLine("broken.txt", "Data.iyz", wrongAdler.size(), brokenChunk.size(), 1000, 0));
    put(d, "expected\\damaged\\adler.txt", good);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "handmade: %s\n", e.what());
    return 1;
  }
  return 0;
}
