// The command line of "twpack build" and the size notation of Disksize.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "build_chunk_compressor.h"
#include "package/archive_index.h"
#include "build_signing.h"

namespace tw::twpack {

struct BuildOptions {
  std::string script;
  std::string output;       // empty: named after the script's Appname
  std::string stub;         // empty: setup.exe beside twpack
  std::string uninstaller;  // empty: the package carries none
  Codec codec = Codec::Lzma2;  // of the data archive
  int level = -1;           // the codec's level; -1: its default (dataLevel)
  unsigned jobs = 0;        // 0: one per core
  bool quiet = false;       // no progress bar even on a terminal
  SigningOptions signing;   // the package and its uninstaller signed when enabled
};

// The level the codec's archive is written with: the one given, or the codec's default.
int dataLevel(const BuildOptions& o);

// Parses the arguments after "build". On a mistake returns nothing and sets error.
std::optional<BuildOptions> parseBuildOptions(const std::vector<std::string>& args, std::string& error);

// Disksize: bytes, or a number with a K (1,024) or M (1,048,576) suffix, a decimal fraction
// allowed with a suffix ("1.2M"). "1.44M" is the space a formatted 3.5-inch floppy holds,
// 1,457,664 bytes, not 1.44 x 1,048,576, which would not fit on one. Nothing for anything else
// or for zero.
std::optional<uint64_t> parseDiskSize(std::string_view text);

}  // namespace tw::twpack
