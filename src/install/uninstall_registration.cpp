/*
 * Works out the key name and the value list of the installed-programs entry as plain data, without
 * touching the registry. The caller asks for the key first and stops when there is none, then
 * fills one input struct and writes the returned values in vector order. Both command lines come
 * from the same helper, so the quiet one differs only by its suffix.
 */
#include "install/uninstall_registration.h"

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
  // Adding the remainder's 1 after dividing avoids the overflow that adding 1023 first could
  // cause: 1025 bytes give 1 + 1 = 2.
  const uint64_t kib = in.installedBytes / 1024 + (in.installedBytes % 1024 ? 1 : 0);
  values.push_back(number("EstimatedSize", kib > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(kib)));
  if (!in.displayIcon.empty()) values.push_back(text("DisplayIcon", in.displayIcon));
  values.push_back(number("NoModify", 1));
  values.push_back(number("NoRepair", 1));
  values.push_back(text("QuietUninstallString",
                        uninstallCommandLine(in.windowsFolder, in.destinationFolder, in.undoFileName) + " /S"));
  if (!in.logHash.empty()) values.push_back(text("UninstallLogHash", in.logHash));
  return values;
}

}  // namespace tw
