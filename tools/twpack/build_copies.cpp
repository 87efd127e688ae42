#include "build_copies.h"

#include <map>

#include "util/file_io.h"
#include "util/sha256.h"

namespace tw::twpack {

namespace {

std::string fileDigest(const std::string& path) {
  File f = File::open(path, OpenMode::Read);
  Sha256 hash;
  std::string buffer(1 << 20, '\0');
  for (;;) {
    size_t got = f.readUpTo(buffer.data(), buffer.size());
    if (got == 0) break;
    hash.update(buffer.data(), got);
  }
  return hash.hexDigest();
}

}  // namespace

std::vector<size_t> findCopies(const std::vector<CopyCandidate>& inputs) {
  std::vector<size_t> same(inputs.size());
  std::map<uint64_t, std::vector<size_t>> bySize;
  for (size_t i = 0; i < inputs.size(); ++i) {
    same[i] = i;
    if (inputs[i].size > 0) bySize[inputs[i].size].push_back(i);
  }
  for (const auto& [size, group] : bySize) {
    if (group.size() < 2) continue;
    std::map<std::string, size_t> first;
    for (size_t i : group) same[i] = first.emplace(fileDigest(inputs[i].source), i).first->second;
  }
  return same;
}

}  // namespace tw::twpack
