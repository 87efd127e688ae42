/*
 * Keeps entry digests in two forms, a map for lookups and the text as it was added. parse checks
 * each line and then hands it to add, which updates both, so a parsed record's text() equals its
 * input byte for byte. forEntry derives the archive from an index file's name and looks under the
 * same key that add stores by.
 */
#include "package/entry_digests.h"

#include "util/path.h"
#include "util/text.h"

namespace tw {

namespace {

bool isDigest(std::string_view d) {
  if (d.size() != 64) return false;
  for (char c : d)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

// "setup" or "data" for an index path or an archive field; empty for anything else.
std::string archiveOf(std::string_view field) {
  std::string lower = asciiLower(field);
  if (lower == "setup" || lower == "data") return lower;
  return {};
}

}  // namespace

// No archive or name from a parsed line holds "*", so the joined key is unambiguous: "Setup" and
// "Bin\A.exe" give "setup*bin\a.exe".
std::string EntryDigests::key(std::string_view archive, std::string_view name) {
  return asciiLower(archive) + "*" + asciiLower(name);
}

// Checks nothing itself. Adding a key again replaces its digest in the map but appends another
// line to the text, so size() can be less than the number of lines.
void EntryDigests::add(std::string_view archive, std::string_view name, std::string_view digest) {
  digests_[key(archive, name)] = std::string(digest);
  text_.append(archive).append("*").append(digest).append("*").append(name).append("\r\n");
}

std::optional<EntryDigests> EntryDigests::parse(std::string_view text, std::string& problem) {
  EntryDigests record;
  size_t lineNumber = 0;
  while (!text.empty()) {
    ++lineNumber;
    const std::string where = "line " + std::to_string(lineNumber);
    size_t end = text.find("\r\n");
    if (end == std::string_view::npos) {
      problem = where + " has no CR LF";
      return std::nullopt;
    }
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end + 2);
    size_t first = line.find('*');
    size_t second = first == std::string_view::npos ? first : line.find('*', first + 1);
    if (second == std::string_view::npos) {
      problem = where + " is not archive*digest*name";
      return std::nullopt;
    }
    std::string_view archive = line.substr(0, first), digest = line.substr(first + 1, second - first - 1),
                     name = line.substr(second + 1);
    // The split stops at the second "*", so a third one ends up in name and is refused here, as is
    // a lone CR or LF.
    if (archiveOf(archive).empty() || !isDigest(digest) || name.empty() ||
        name.find_first_of("*\r\n") != std::string_view::npos) {
      problem = where + " is not archive*digest*name";
      return std::nullopt;
    }
    auto known = record.digests_.find(key(archive, name));
    // A repeated line with the same digest passes.
    if (known != record.digests_.end() && known->second != digest) {
      problem = where + " gives \"" + std::string(name) + "\" a second digest";
      return std::nullopt;
    }
    record.add(archive, name, digest);
  }
  return record;
}

// The result points into digests_, so it must not outlive the record.
const std::string* EntryDigests::forEntry(std::string_view indexPath, std::string_view name) const {
  std::string file = asciiLower(fileNameOf(indexPath));
  if (file.size() < 4 || file.compare(file.size() - 4, 4, ".idx") != 0) return nullptr;
  std::string archive = archiveOf(std::string_view(file).substr(0, file.size() - 4));
  if (archive.empty()) return nullptr;
  auto found = digests_.find(key(archive, name));
  return found == digests_.end() ? nullptr : &found->second;
}

}  // namespace tw
