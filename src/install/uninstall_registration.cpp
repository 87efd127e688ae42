#include "install/uninstall_registration.h"

#include <cstdio>

namespace tw {

namespace {

std::string withBackslash(const std::string& folder) {
  return folder.empty() || folder.back() == '\\' ? folder : folder + '\\';
}

// The folder as the list shows it: no trailing backslash unless it is a drive's root.
std::string listedFolder(const std::string& folder) {
  // "C:\Apps\" becomes "C:\Apps", while "C:\" stays because it has three characters with a colon
  // second. A lone backslash also stays.
  std::string f = folder;
  while (f.size() > 1 && f.back() == '\\' && !(f.size() == 3 && f[1] == ':')) f.pop_back();
  return f;
}

UninstallRegistryValue text(const char* name, std::string value) { return {name, false, std::move(value), 0}; }
UninstallRegistryValue number(const char* name, uint32_t value) { return {name, true, std::string(), value}; }

}  // namespace

std::optional<std::string> uninstallRegistrationKey(const std::string& appname) {
  // The search also finds nothing in an empty string, so this one test covers both refused forms.
  if (appname.find_first_not_of('\\') == std::string::npos) return std::nullopt;
  return kUninstallListKey + appname;
}

std::string uninstallCommandLine(const std::string& windowsFolder, const std::string& destinationFolder,
                                 const std::string& undoFileName) {
  return withBackslash(windowsFolder) + kUninstallerFileName + " \"" + withBackslash(destinationFolder) + undoFileName +
         "\"";
}

std::vector<UninstallRegistryValue> uninstallRegistrationValues(const UninstallRegistrationInput& in) {
  std::vector<UninstallRegistryValue> values;
  values.push_back(text("DisplayName", in.displayName));
  values.push_back(text("UninstallString", uninstallCommandLine(in.windowsFolder, in.destinationFolder, in.undoFileName)));
  if (!in.version.empty()) values.push_back(text("DisplayVersion", in.version));
  if (!in.publisher.empty()) values.push_back(text("Publisher", in.publisher));
  values.push_back(text("InstallLocation", listedFolder(in.destinationFolder)));
  const uint64_t kib = in.installedBytes / 1024 + (in.installedBytes % 1024 ? 1 : 0);
  values.push_back(number("EstimatedSize", kib > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(kib)));
  if (!in.installDate.empty()) values.push_back(text("InstallDate", in.installDate));
  if (!in.displayIcon.empty()) values.push_back(text("DisplayIcon", in.displayIcon));
  values.push_back(number("NoModify", 1));
  values.push_back(number("NoRepair", 1));
  values.push_back(text("QuietUninstallString",
                        uninstallCommandLine(in.windowsFolder, in.destinationFolder, in.undoFileName) + " /S"));
  if (!in.logHash.empty()) values.push_back(text("UninstallLogHash", in.logHash));
  return values;
}

std::optional<std::string> logPathOfCommandLine(const std::string& uninstallString) {
  const size_t open = uninstallString.find('"');
  if (open == std::string::npos) return std::nullopt;
  const size_t close = uninstallString.find('"', open + 1);
  if (close == std::string::npos || close == open + 1) return std::nullopt;
  return uninstallString.substr(open + 1, close - open - 1);
}

namespace {

// The parts of a dotted version, each at most nine digits; nothing for any other text.
std::optional<std::vector<uint32_t>> dottedParts(const std::string& v) {
  std::vector<uint32_t> parts;
  size_t start = 0;
  for (;;) {
    size_t end = v.find('.', start);
    if (end == std::string::npos) end = v.size();
    if (end == start || end - start > 9) return std::nullopt;
    uint32_t n = 0;
    for (size_t i = start; i < end; ++i) {
      if (v[i] < '0' || v[i] > '9') return std::nullopt;
      n = n * 10 + static_cast<uint32_t>(v[i] - '0');
    }
    parts.push_back(n);
    if (end == v.size()) return parts;
    start = end + 1;
  }
}

}  // namespace

std::optional<int> compareDottedVersions(const std::string& a, const std::string& b) {
  std::optional<std::vector<uint32_t>> x = dottedParts(a), y = dottedParts(b);
  if (!x || !y) return std::nullopt;
  for (size_t i = 0; i < x->size() || i < y->size(); ++i) {
    const uint32_t p = i < x->size() ? (*x)[i] : 0, q = i < y->size() ? (*y)[i] : 0;
    if (p != q) return p < q ? -1 : 1;
  }
  return 0;
}

std::string installDateText(int year, int month, int day) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%04d%02d%02d", year, month, day);
  return buffer;
}

}  // namespace tw
