/*
 * Gives each uninstaller test a made-up installed product: a destination folder, a registry branch
 * under HKEY_CURRENT_USER and an entry in the machine's uninstall list, tied together by one
 * generated name. A test makes files and keys, describes them as log lines and writes these with
 * writeLog, whose returned bytes registerProduct hashes into the entry. It then builds a command
 * line, runs it, and asks what is left. The destructor clears the registry parts.
 */
#include "uninstall_fixture.h"

#include "install/uninstall_log_lines.h"
#include "test_package.h"
#include "util/file_io.h"
#include "util/sha256.h"

namespace tw::test {

namespace {

LONG setString(HKEY root, const std::string& path, const std::string& name, const std::string& data) {
  HKEY key;
  LONG rc = RegCreateKeyExA(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
  if (rc != ERROR_SUCCESS) return rc;
  // An empty name writes the key's default value. The size counts the terminating null, which
  // REG_SZ data includes: "v" is stored as 2 bytes.
  rc = RegSetValueExA(key, name.empty() ? nullptr : name.c_str(), 0, REG_SZ,
                      reinterpret_cast<const BYTE*>(data.c_str()), static_cast<DWORD>(data.size() + 1));
  RegCloseKey(key);
  return rc;
}

}  // namespace

std::string uninstallerPath() { return hostPath(TW_UNINSTALLER_EXE); }
std::string runBeforeProbePath() { return hostPath(TW_RUN_BEFORE_PROBE); }
// A missing file and an empty one both read as "".
std::string readText(const std::string& path) { return fileExists(path) ? readWholeFile(path) : std::string(); }

UninstallFixture::UninstallFixture() {
  static int counter = 0;
  // The process id separates test programs running side by side, the counter the fixtures within
  // one: the third in process 412 is TwUninstallTest412-3.
  appname = "TwUninstallTest" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++counter);
  regBase = "Software\\TidewrightUninstallTest\\" + appname;
  // A file of the test's own keeps its folder, so the uninstaller's climb ends there.
  makeFile(root / "keep.txt");
  dest = root / "Program\\Hello";
  // Made here because writeLog puts its file into this folder without creating it.
  createFolderChain(dest);
  logPath = dest + "\\uninstall.uni";
}

UninstallFixture::~UninstallFixture() {
  // Results are ignored, since a test may have made no keys or the uninstaller may have removed
  // them already.
  RegDeleteTreeA(HKEY_CURRENT_USER, regBase.c_str());
  RegDeleteTreeA(HKEY_LOCAL_MACHINE, (kUninstallListKey + appname).c_str());
}

void UninstallFixture::makeFile(const std::string& path, const std::string& content) {
  // The path needs a backslash; without one the whole path would be taken as the folder.
  createFolderChain(path.substr(0, path.find_last_of('\\')));
  writeFile(path, content);
}

void UninstallFixture::makeKey(const std::string& path) {
  HKEY key;
  // A failed assertion leaves only this helper; the calling test goes on.
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, (regBase + "\\" + path).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &key, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(key);
}

void UninstallFixture::setValue(const std::string& path, const std::string& name, const std::string& data) {
  ASSERT_EQ(setString(HKEY_CURRENT_USER, regBase + "\\" + path, name, data), ERROR_SUCCESS);
}

bool UninstallFixture::keyExists(const std::string& path) const {
  HKEY key;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, (regBase + "\\" + path).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

bool UninstallFixture::valueExists(const std::string& path, const std::string& name) const {
  HKEY key;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, (regBase + "\\" + path).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  // With no buffers passed, only the value's presence is asked, not its type or data.
  LONG rc = RegQueryValueExA(key, name.empty() ? nullptr : name.c_str(), nullptr, nullptr, nullptr, nullptr);
  RegCloseKey(key);
  return rc == ERROR_SUCCESS;
}

std::string UninstallFixture::fileLine(const std::string& path) const { return formatFileLine(path); }

std::string UninstallFixture::keyLine(const std::string& path) const {
  return formatRegistryKeyLine({"HKEY_CURRENT_USER", regBase + "\\" + path});
}

std::string UninstallFixture::valueLine(const std::string& path, const std::string& name) const {
  return formatRegistryValueLine({"HKEY_CURRENT_USER", regBase + "\\" + path, name, "reg_sz", "v"});
}

std::string UninstallFixture::writeLog(const std::vector<std::string>& body, const std::string& runBefore,
                                       const std::string& firstLine) {
  // Three header lines come before the body, so an empty runBefore still takes up the third line
  // and the body starts on the fourth.
  std::string bytes = firstLine + "\r\n" + appname + "\r\n" + runBefore + "\r\n";
  for (const std::string& line : body) bytes += line + "\r\n";
  writeFile(logPath, bytes);
  return bytes;
}

void UninstallFixture::registerProduct(const std::string& logBytes) {
  const std::string key = kUninstallListKey + appname;
  ASSERT_EQ(setString(HKEY_LOCAL_MACHINE, key, "DisplayName", appname), ERROR_SUCCESS);
  ASSERT_EQ(setString(HKEY_LOCAL_MACHINE, key, "UninstallString", uninstallerPath() + " \"" + logPath + "\""),
            ERROR_SUCCESS);
  // The hash covers the bytes passed in, not the file, so they must be what writeLog returned for
  // the two to agree.
  ASSERT_EQ(setString(HKEY_LOCAL_MACHINE, key, "UninstallLogHash", sha256Hex(logBytes)), ERROR_SUCCESS);
}

bool UninstallFixture::registered() const {
  HKEY key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, (kUninstallListKey + appname).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
    return false;
  RegCloseKey(key);
  return true;
}

std::string UninstallFixture::command(const std::string& switches) const {
  return "\"" + uninstallerPath() + "\" " + switches + (switches.empty() ? "" : " ") + "\"" + logPath + "\"";
}

DWORD UninstallFixture::run(const std::string& commandLine, const std::string& workingFolder) {
  STARTUPINFOA si = {};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi = {};
  std::vector<char> line(commandLine.begin(), commandLine.end());
  line.push_back('\0');
  // With no program name given, the system takes it from the command line, so a path with spaces
  // needs the quotes that command adds.
  if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      workingFolder.empty() ? nullptr : workingFolder.c_str(), &si, &pi)) {
    ADD_FAILURE() << "cannot start " << commandLine << ": error " << GetLastError();
    return ~0u;
  }
  CloseHandle(pi.hThread);
  DWORD code = ~0u;
  if (WaitForSingleObject(pi.hProcess, 120000) == WAIT_OBJECT_0) {
    GetExitCodeProcess(pi.hProcess, &code);
  } else {
    ADD_FAILURE() << commandLine << " did not end";
    // The caller still gets ~0u, as the 1 set here is not read back.
    TerminateProcess(pi.hProcess, 1);
  }
  CloseHandle(pi.hProcess);
  return code;
}

}  // namespace tw::test
