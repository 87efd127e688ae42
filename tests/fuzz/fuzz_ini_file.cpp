// Input: INI text, NUL, then section \x01 key \x01 value. Loading keeps every byte; a set
// key reads back through the script reader; a saved file reloads to the same text.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "script/ini_file.h"
#include "script/setup_script.h"
#include "util/file_io.h"

namespace {

// Cuts the text up to the next \x01 off rest and moves rest past it. Without a separator it takes
// all that is left and empties rest, so later calls give empty strings.
std::string field(std::string_view& rest) {
  size_t cut = rest.find('\x01');
  std::string out(rest.substr(0, cut));
  rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);
  // A line break inside a name or value would split the written line, and the read-back below
  // could not match.
  for (char& c : out)
    if (c == '\r' || c == '\n') c = '_';
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tw;
  std::string_view in(reinterpret_cast<const char*>(data), size);
  size_t nul = in.find('\0');
  std::string_view text = in.substr(0, nul);
  std::string_view rest = nul == std::string_view::npos ? std::string_view() : in.substr(nul + 1);
  // The three calls run left to right and each shortens rest, so their order is the input format.
  std::string section = field(rest), key = field(rest), value = field(rest);

  static const std::string path = "/tmp/tw_fuzz_ini_" + std::to_string(getpid()) + ".ini";
  IniFile ini = IniFile::fromText(path, text);
  if (ini.text() != text || ini.changed()) std::abort();
  ini.setValue(section, key, value);
  const std::string written = ini.text();

  SetupScript reread = SetupScript::parse(written);
  if (key.empty()) {
    if (reread.section(section)) std::abort();
  } else if (key.find('=') == std::string::npos && key[0] != '[') {
    // The default is not empty, so a lost key shows even when the value set was empty.
    if (reread.readString(section, key, "\x02") != value) std::abort();
  }

  deleteFile(path);
  ini.save();
  if (ini.changed()) std::abort();
  IniFile reloaded = IniFile::load(path);
  if (pathExists(path) && reloaded.text() != written) std::abort();
  deleteFile(path);
  return 0;
}
