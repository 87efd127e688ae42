// One solid block (archive_format.h): what its header may say and the decode of its stream,
// for the reader that decodes blocks as entries ask for them and for the workers that decode
// them ahead.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "package/archive_format.h"

namespace tw {

// Why the header cannot be a block's, with storedAfterHeader stored bytes left behind it for
// its stream; empty when it may be.
std::string checkSolidBlockHeader(const SolidBlockHeader& h, uint64_t storedAfterHeader);

// Asked between steps of a decode; non-zero ends it.
using DecodeStop = int (*)(void* context);

enum class BlockDecode { Done, Damaged, Stopped };

// Decodes the block's stream into data (resized to the block's size) and checks its Adler-32.
// problem says why when Damaged. Throws std::bad_alloc when memory runs out.
BlockDecode decodeSolidBlock(const SolidBlockHeader& h, const unsigned char* stream, size_t length,
                             std::vector<unsigned char>& data, std::string& problem, DecodeStop stop = nullptr,
                             void* context = nullptr);

}  // namespace tw
