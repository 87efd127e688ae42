/*
 * Turns the uninstall log's lines into text and back. Registry lines share one pair of helpers:
 * joinFields puts quoted fields behind a line start, and splitFields cuts them apart at the same
 * separator. File and folder lines are told apart by their prefixes alone. The parse functions
 * return nullopt for a line of another form, so a reader can try them in turn.
 */
#include "install/uninstall_log_lines.h"

#include <initializer_list>
#include <vector>

#include "util/text.h"

namespace tw {

std::string formatHeaderLine(int line, const UninstallLogHeader& header) {
  switch (line) {
    case 1: return kUninstallLogVersion;
    case 2: return header.appname;
    case 3: return header.runBeforeUninstall;
    default: return {};
  }
}

std::optional<UninstallLogHeader> parseHeader(std::string_view line1, std::string_view line2,
                                              std::string_view line3) {
  if (line1 != kUninstallLogVersion) return std::nullopt;
  return UninstallLogHeader{std::string(line2), std::string(line3)};
}

namespace {

constexpr std::string_view kSeparator = "\", \"";
constexpr std::string_view kKeyLineStart = "*reg: \"";          // 7 characters
constexpr std::string_view kValueLineStart = "*reg: \", \"";    // 10 characters

// The fields between start and the closing quote, split at each separator; the last field
// takes the rest once `fields` are found.
std::optional<std::vector<std::string>> splitFields(std::string_view line, std::string_view start, size_t fields) {
  // The extra character makes the closing quote a different one from the quote that ends start:
  // the bare seven characters of a key line's start are refused.
  if (line.size() < start.size() + 1 || line.substr(0, start.size()) != start || line.back() != '"') return std::nullopt;
  std::string_view rest = line.substr(start.size(), line.size() - start.size() - 1);
  std::vector<std::string> out;
  // Cuts off all fields but the last, so a separator inside the last one survives: with a VALUE of
  // a", "b, the sixth field is a", "b whole. In an earlier field it would shift everything after
  // it.
  while (out.size() + 1 < fields) {
    size_t cut = rest.find(kSeparator);
    if (cut == std::string_view::npos) return std::nullopt;
    out.emplace_back(rest.substr(0, cut));
    rest.remove_prefix(cut + kSeparator.size());
  }
  out.emplace_back(rest);
  return out;
}

// start, the fields joined by separators, the closing quote: what splitFields reads back.
std::string joinFields(std::string_view start, std::initializer_list<std::string_view> fields) {
  std::string out(start);
  bool first = true;
  for (std::string_view f : fields) {
    if (!first) out += kSeparator;
    out += f;
    first = false;
  }
  out += '"';
  return out;
}

}  // namespace

std::string formatFileLine(std::string_view path) { return std::string(path); }

std::string languageFileFor(std::string_view logPath) {
  const size_t name = logPath.find_last_of("\\/:") + 1;  // npos + 1 is 0
  const size_t dot = logPath.rfind('.');
  // A dot counts only inside the file name: in "C:\v1.2\log" the dot is at 5 and the name starts
  // at 8, so the result is "C:\v1.2\log.lng". A name that starts with its only dot keeps it as
  // well.
  std::string_view stem = dot != std::string_view::npos && dot > name ? logPath.substr(0, dot) : logPath;
  std::string out = std::string(stem) + ".lng";
  // Without this a log named "a.LNG" would share its name with its language file; it gets
  // "a.LNG.lng".
  if (equalsIgnoreCase(out, logPath)) out = std::string(logPath) + ".lng";
  return out;
}

std::string formatRegistryKeyLine(const RegistryKeyLine& l) { return joinFields(kKeyLineStart, {l.root, "P", l.path}); }

std::optional<RegistryKeyLine> parseRegistryKeyLine(std::string_view line) {
  // A value line begins with the seven characters of a key line too, so its longer start is ruled
  // out first.
  if (line.substr(0, kValueLineStart.size()) == kValueLineStart) return std::nullopt;
  auto f = splitFields(line, kKeyLineStart, 3);
  if (!f || (*f)[1] != "P") return std::nullopt;
  return RegistryKeyLine{(*f)[0], (*f)[2]};
}

std::string formatRegistryValueLine(const RegistryValueLine& l) {
  return joinFields(kValueLineStart, {l.root, "K", l.path, l.name, l.type, l.value});
}

std::optional<RegistryValueLine> parseRegistryValueLine(std::string_view line) {
  auto f = splitFields(line, kValueLineStart, 6);
  // The empty first field is part of kValueLineStart and is not counted, so index 0 is the root
  // and index 1 the "K" mark.
  if (!f || (*f)[1] != "K") return std::nullopt;
  return RegistryValueLine{(*f)[0], (*f)[2], (*f)[3], (*f)[4], (*f)[5]};
}

std::optional<std::string> parseFileLine(std::string_view line) {
  // The sizeof less one leaves out the closing NUL. Only the prefix is looked at, so even a
  // malformed registry line is never taken for a file's path.
  if (line.empty() || line.substr(0, sizeof kRegistryLinePrefix - 1) == kRegistryLinePrefix ||
      line.substr(0, sizeof kFolderLinePrefix - 1) == kFolderLinePrefix)
    return std::nullopt;
  return std::string(line);
}

std::string formatFolderLine(std::string_view path) { return kFolderLinePrefix + std::string(path); }

std::optional<std::string> parseFolderLine(std::string_view line) {
  constexpr size_t n = sizeof kFolderLinePrefix - 1;
  // A line of just the prefix has no path and is refused by the length test.
  if (line.size() <= n || line.substr(0, n) != kFolderLinePrefix) return std::nullopt;
  return std::string(line.substr(n));
}

}  // namespace tw
