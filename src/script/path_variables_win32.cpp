/*
 * Looks up a path variable afresh at each call, from Win32 folder queries, the registry, the
 * running module's path or the setup's own context. value() chooses the source, and a variable
 * without a case of its own goes through shellFolderNameOf() and shellFolder(). The helpers can
 * return a folder with its trailing backslash; value() removes it from the folders it returns,
 * except for ProgramFiles, which is passed on as stored. A registry or module lookup that fails
 * gives empty text.
 */
#include "script/path_variables_win32.h"

#include <windows.h>

#include <vector>

#include "util/file_io.h"
#include "util/registry_win32.h"
#include "util/text.h"
#include "util/win32_query.h"

namespace tw {

namespace {

constexpr const char* kShellFoldersKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
constexpr const char* kCurrentVersionKey = "Software\\Microsoft\\Windows\\CurrentVersion";

std::string windowsFolder() {
  return queryWin32Text([](char* b, UINT n) { return GetWindowsDirectoryA(b, n); });
}

std::string systemFolder() {
  return queryWin32Text([](char* b, UINT n) { return GetSystemDirectoryA(b, n); });
}

// The running program's folder: its path up to the last backslash or colon.
std::string programFolder() {
  std::vector<char> buffer(MAX_PATH + 1);
  for (int attempt = 0; attempt < 6; ++attempt) {
    DWORD n = GetModuleFileNameA(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return "";
    // A path that does not fit is cut and the buffer size returned, so only a smaller n proves the
    // path whole. Otherwise the buffer doubles, from 261 up to 8352 characters at the sixth
    // attempt.
    if (n < buffer.size()) {
      std::string path(buffer.data(), n);
      size_t cut = path.find_last_of("\\:");
      return cut == std::string::npos ? "" : path.substr(0, cut + 1);
    }
    buffer.resize(buffer.size() * 2);
  }
  return "";
}

struct SystemVersion {
  DWORD major = 0;
  bool ntFamily = false;
};

SystemVersion systemVersion() {
  OSVERSIONINFOA info{};
  info.dwOSVersionInfoSize = sizeof info;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  // On failure major stays 0, which shellFolder() treats as too old and answers with empty text.
  if (!GetVersionExA(&info)) return {};
#pragma GCC diagnostic pop
  return {info.dwMajorVersion, info.dwPlatformId == VER_PLATFORM_WIN32_NT};
}

}  // namespace

bool Win32PathVariables::hasAdministratorRights() {
  SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, GENERIC_READ | GENERIC_WRITE | GENERIC_EXECUTE);
  if (!manager) return false;
  CloseServiceHandle(manager);
  return true;
}

std::string Win32PathVariables::shellFolder(const std::string& name) {
  SystemVersion version = systemVersion();
  if (version.major < 4) return "";
  std::string x = name;
  bool allUsers = x.compare(0, 7, "Common ") == 0;
  // Without the rights, "Common Programs" becomes "Programs" and is read from the current user's
  // key instead.
  if (allUsers && !(version.ntFamily && hasAdministratorRights())) {
    x = replaceAll(x, "Common ", "");
    allUsers = false;
  }
  std::string folder =
      win32::readRegistryString(allUsers ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER, kShellFoldersKey, x).value_or("");
  if (!folder.empty() && folder.back() != '\\') folder += '\\';
  return folder;
}

std::string Win32PathVariables::value(PathVariable v) const {
  switch (v) {
    case PathVariable::ProgramFiles:
      return win32::readRegistryString(HKEY_LOCAL_MACHINE, kCurrentVersionKey, "ProgramFilesDir").value_or("");
    case PathVariable::Windows: return withoutTrailingBackslash(windowsFolder());
    case PathVariable::WindowsSystem: return withoutTrailingBackslash(systemFolder());
    case PathVariable::Temp: return withoutTrailingBackslash(systemTempFolder());
    case PathVariable::AppFolder: return withoutTrailingBackslash(context_.appFolder);
    case PathVariable::UserName: return withoutTrailingBackslash(context_.userName);
    case PathVariable::CompanyName: return withoutTrailingBackslash(context_.companyName);
    // "C:\Windows" gives "C:"; empty text stays empty, as substr(0, 2) accepts it.
    case PathVariable::WindowsDrive: return windowsFolder().substr(0, 2);
    case PathVariable::SourcePath: return withoutTrailingBackslash(programFolder());
    case PathVariable::SourceDrive: return withoutTrailingBackslash(programFolder()).substr(0, 2);
    case PathVariable::SelectedStartMenu:
      // shellFolder() ends a folder it finds with a backslash, so the group can follow directly.
      // With an empty group that backslash is removed again.
      return withoutTrailingBackslash(shellFolder("Programs") + context_.startMenuGroup);
    default: {
      const char* name = shellFolderNameOf(v);
      return name ? withoutTrailingBackslash(shellFolder(name)) : "";
    }
  }
}

}  // namespace tw
