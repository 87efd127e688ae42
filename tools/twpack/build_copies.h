// Finding the inputs of an archive whose bytes equal an earlier input's, so that they are
// stored once. Only inputs that share their size with another are read (and hashed).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tw::twpack {

struct CopyCandidate {
  std::string source;  // the file
  uint64_t size = 0;   // its length when the build checked it
};

// For each input, the first input with the same bytes: itself when none before it has them.
// Empty files are never copies: they store nothing. Throws IoError.
std::vector<size_t> findCopies(const std::vector<CopyCandidate>& inputs);

}  // namespace tw::twpack
