#include "uninstall/uninstall_log_reader.h"

#include "script/script_value.h"
#include "util/text.h"

namespace tw {

namespace {

bool isSeparator(char c) { return c == '\\' || c == '/'; }

// A key path below a root as the registry phase opens it: one leading backslash dropped. An
// empty rest would name the root itself.
std::optional<std::string> keyPath(std::string_view path) {
  if (!path.empty() && path.front() == '\\') path.remove_prefix(1);
  if (path.empty() || path.find_first_not_of('\\') == std::string_view::npos) return std::nullopt;
  return std::string(path);
}

}  // namespace

bool isFullLocalPath(std::string_view path) {
  // The shortest path is like "C:\a"; the limit of 260 leaves room for the terminating null within
  // MAX_PATH.
  if (path.size() < 4 || path.size() >= 260) return false;
  const char drive = path[0];
  if (!((drive >= 'A' && drive <= 'Z') || (drive >= 'a' && drive <= 'z')) || path[1] != ':' || !isSeparator(path[2]))
    return false;
  std::string_view rest = path.substr(3);
  while (true) {
    size_t cut = 0;
    while (cut < rest.size() && !isSeparator(rest[cut])) ++cut;
    std::string_view part = rest.substr(0, cut);
    // An empty part comes from a doubled or trailing separator. Windows drops dots and spaces at
    // the end of a name, so such a path would reach a different file.
    if (part.empty() || part == "." || part == ".." || part.back() == '.' || part.back() == ' ') return false;
    for (unsigned char c : part) {
      if (c < 32 || c == ':' || c == '*' || c == '?' || c == '"' || c == '<' || c == '>' || c == '|') return false;
    }
    if (cut == rest.size()) return true;
    rest.remove_prefix(cut + 1);
  }
}

int32_t uninstallRegistryRoot(std::string_view upperName) {
  for (int32_t root : {kRootClassesRoot, kRootCurrentUser, kRootLocalMachine}) {
    if (upperName == rootName(root)) return root;
  }
  // Names other than the three above fall back to the current user's root.
  return kRootCurrentUser;
}

LogReadResult readUninstallLog(std::string_view bytes) {
  LogReadResult result;
  std::vector<std::string_view> lines = splitLines(bytes);
  if (lines.empty()) return result;
  auto line = [&](size_t i) { return i < lines.size() ? lines[i] : std::string_view(); };
  std::optional<UninstallLogHeader> header = parseHeader(line(0), line(1), line(2));
  if (!header) {
    result.status = LogReadStatus::ForeignVersion;
    result.firstLine = std::string(line(0));
    return result;
  }
  result.status = LogReadStatus::Read;
  result.contents.header = *header;
  for (size_t i = 3; i < lines.size(); ++i) {
    std::string_view text = lines[i];
    if (text.empty()) continue;
    LogEntry e;
    e.line = static_cast<int>(i + 1);
    e.text = std::string(text);
    if (std::optional<RegistryValueLine> v = parseRegistryValueLine(text)) {
      if (std::optional<std::string> path = keyPath(v->path)) {
        e.kind = LogEntryKind::RegistryValue;
        e.rootName = v->root;
        e.root = uninstallRegistryRoot(v->root);
        e.path = *path;
        e.name = v->name;
      }
    } else if (std::optional<RegistryKeyLine> k = parseRegistryKeyLine(text)) {
      if (std::optional<std::string> path = keyPath(k->path)) {
        e.kind = LogEntryKind::RegistryKey;
        e.rootName = k->root;
        e.root = uninstallRegistryRoot(k->root);
        e.path = *path;
      }
    } else if (std::optional<std::string> folder = parseFolderLine(text)) {
      e.kind = isFullLocalPath(*folder) ? LogEntryKind::Folder : LogEntryKind::NotFullPath;
      e.path = *folder;
    } else if (std::optional<std::string> file = parseFileLine(text)) {
      e.kind = isFullLocalPath(*file) ? LogEntryKind::File : LogEntryKind::NotFullPath;
      e.path = *file;
    }
    result.contents.body.push_back(std::move(e));
  }
  return result;
}

}  // namespace tw
