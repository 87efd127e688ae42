/*
 * Supplies the path variables from the running Windows system. Win32PathVariables::value and
 * shellFolder each hand a temporary RunningSystem to the portable rules, which call back for the
 * folders, version, rights and registry values they need. Nothing is cached here, so each call
 * asks Windows again. The context is held by reference and must outlive the Win32PathVariables
 * object.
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
    // A return equal to the buffer size means the path was cut off, so only a smaller one is
    // accepted. The buffer doubles after each cut: 261, 522, 1044 and so on up to 8352 characters
    // in the sixth attempt, after which the result is empty.
    DWORD n = GetModuleFileNameA(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return "";
    if (n < buffer.size()) {
      std::string path(buffer.data(), n);
      size_t cut = path.find_last_of("\\:");
      // The separator is kept: "C:\Tool\setup.exe" gives "C:\Tool\".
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
  // GetVersionExA needs the structure's size set beforehand and fails without it.
  info.dwOSVersionInfoSize = sizeof info;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  // On failure the major version is 0, which makes shellFolderOf return empty for every name.
  if (!GetVersionExA(&info)) return {};
#pragma GCC diagnostic pop
  return {info.dwMajorVersion, info.dwPlatformId == VER_PLATFORM_WIN32_NT};
}

}  // namespace

namespace {

// The running system, asked afresh for each value.
class RunningSystem : public SystemFolders {
 public:
  std::string programFilesDir() const override {
    return win32::readRegistryString(HKEY_LOCAL_MACHINE, kCurrentVersionKey, "ProgramFilesDir").value_or("");
  }
  // The tw:: prefix selects the free function; without it the member would call itself without
  // end.
  std::string windowsFolder() const override { return tw::windowsFolder(); }
  std::string systemFolder() const override { return tw::systemFolder(); }
  std::string tempFolder() const override { return systemTempFolder(); }
  std::string programFolder() const override { return tw::programFolder(); }
  unsigned majorVersion() const override { return systemVersion().major; }
  bool ntFamily() const override { return systemVersion().ntFamily; }
  bool administrator() const override { return Win32PathVariables::hasAdministratorRights(); }
  std::optional<std::string> shellFolderValue(bool allUsers, const std::string& name) const override {
    return win32::readRegistryString(allUsers ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER, kShellFoldersKey, name);
  }
};

}  // namespace

bool Win32PathVariables::hasAdministratorRights() {
  // Only whether the manager opens matters, so the handle is closed at once.
  SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, GENERIC_READ | GENERIC_WRITE | GENERIC_EXECUTE);
  if (!manager) return false;
  CloseServiceHandle(manager);
  return true;
}

std::string Win32PathVariables::shellFolder(const std::string& name) { return shellFolderOf(RunningSystem(), name); }

std::string Win32PathVariables::value(PathVariable v) const { return pathVariableValue(v, RunningSystem(), context_); }

}  // namespace tw
