// The SHA-256 record: the digest of every entry of both archives, kept in an entry of the setup
// archive of its own, "//SHA256", which readers of the classic format never ask for.
//
// Text in the ANSI code page, one line per entry, lines ended by CR LF:
//
//   archive*digest*name CR LF
//
//   archive  "setup" or "data": the archive whose index names the entry (the index file's
//            name without ".idx", in any case)
//   digest   64 lower-case hexadecimal digits: SHA-256 of the entry's bytes once extracted
//   name     the entry's name exactly as its index line gives it (never holds "*", CR or LF)
//
// Grammar and recovery: nothing is recovered. A line without two "*", an archive other than
// the two, a digest that is not 64 lower-case hex digits, an empty name, a last line without
// CR LF or a second line for one (archive, name) with another digest makes the whole record
// damaged, since a record that cannot be read whole vouches for nothing. The empty text is an
// empty record. Names are looked up with ASCII case ignored, as the index lookup does.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <map>

namespace tw {

constexpr char kEntryDigestsName[] = "//SHA256";
constexpr size_t kEntryDigestsMaxSize = 16u << 20;  // far beyond any package's record

class EntryDigests {
 public:
  // The record's text; nothing when it is damaged (problem says how).
  static std::optional<EntryDigests> parse(std::string_view text, std::string& problem);

  void add(std::string_view archive, std::string_view name, std::string_view digest);
  // The digest recorded for the entry of the archive whose index file is indexPath
  // ("...\Setup.idx" is "setup"); nullptr when none is.
  const std::string* forEntry(std::string_view indexPath, std::string_view name) const;
  bool empty() const { return digests_.empty(); }
  size_t size() const { return digests_.size(); }

  // The record as written: lines in the order added.
  const std::string& text() const { return text_; }

 private:
  static std::string key(std::string_view archive, std::string_view name);
  std::map<std::string, std::string> digests_;
  std::string text_;
};

}  // namespace tw
