#include "install/uninstall_log_lines.h"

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

std::string formatFileLine(std::string_view path) { return std::string(path); }

std::optional<std::string> parseFileLine(std::string_view line) {
  if (line.empty() || line.substr(0, sizeof kRegistryLinePrefix - 1) == kRegistryLinePrefix) return std::nullopt;
  return std::string(line);
}

}  // namespace tw
