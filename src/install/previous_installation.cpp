/*
 * Looks up a product's entry among the installed programs and follows it from the registered
 * command line to the uninstall log, then to the install record beside that log. Each step needs
 * the one before, and a failing step returns what was found so far. The log's lines and the record
 * are read into the result only once the log's bytes match the hash in the entry.
 */
#include "install/previous_installation.h"

#include <windows.h>

#include <optional>

#include "install/uninstall_log.h"
#include "install/uninstall_registration.h"
#include "util/file_io.h"
#include "util/sha256.h"
#include "util/text.h"

namespace tw {

namespace {

std::optional<std::string> readText(HKEY key, const char* name) {
  DWORD type = 0, size = 0;
  if (RegQueryValueExA(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
      (type != REG_SZ && type != REG_EXPAND_SZ) || size > 64 * 1024)
    return std::nullopt;
  std::string text(size, '\0');
  if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&text[0]), &size) != ERROR_SUCCESS)
    return std::nullopt;
  // The stored size may or may not count a terminating null, so trailing nulls are dropped: "1.2"
  // plus a null, size 4, gives "1.2".
  text.resize(size);
  while (!text.empty() && text.back() == '\0') text.pop_back();
  return text;
}

}  // namespace

PreviousInstallation findPreviousInstallation(const std::string& appname) {
  PreviousInstallation p;
  std::optional<std::string> path = uninstallRegistrationKey(appname);
  if (!path) return p;
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path->c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return p;
  p.registered = true;
  p.version = readText(key, "DisplayVersion").value_or("");
  std::optional<std::string> command = readText(key, "UninstallString");
  std::optional<std::string> hash = readText(key, "UninstallLogHash");
  RegCloseKey(key);
  if (command) p.logPath = logPathOfCommandLine(*command).value_or("");
  if (p.logPath.empty() || !fileExists(p.logPath)) return p;
  std::string bytes;
  try {
    bytes = readWholeFile(p.logPath, OpenMode::ReadOwn);
  } catch (const IoError&) {
    return p;
  }
  p.logFound = true;
  std::optional<std::vector<std::string>> body = UninstallLog::bodyOf(bytes);
  // The hash is taken over the whole file, not just its body lines; an entry without a hash counts
  // as a mismatch.
  p.logTrusted = body && hash && asciiLower(*hash) == sha256Hex(bytes);
  if (!p.logTrusted) return p;
  p.logBody = std::move(*body);
  const std::string recordPath = p.logPath + kInstallRecordSuffix;
  try {
    if (fileExists(recordPath)) p.record = parseInstallRecord(readWholeFile(recordPath, OpenMode::ReadOwn));
  } catch (const IoError&) {
    // Without a record every earlier file stays logged.
  }
  return p;
}

}  // namespace tw
