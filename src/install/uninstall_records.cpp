// The uninstall registration in the system's list of installed programs.
#include <windows.h>

#include <algorithm>

#include "install/install_driver.h"
#include "install/install_phases.h"
#include "install/run_undo.h"
#include "install/uninstall_registration.h"
#include "util/file_io.h"
#include "util/registry_win32.h"
#include "util/text.h"

namespace tw {

namespace {

// The finish program as the Complete page launches it, when it is an installed file: the
// whole entry, or the part before its first space (split before the path variables are
// filled in, as Finish does).
std::string installedFinishProgram(const InstallContext& ctx) {
  std::string whole = ctx.setup.finishProgram;
  const size_t space = whole.find(' ');
  std::string head = space == std::string::npos ? std::string() : whole.substr(0, space);
  VarChange(whole, ctx.pathValues);
  VarChange(head, ctx.pathValues);
  if (fileExists(whole)) return whole;
  if (!head.empty() && fileExists(head)) return head;
  return std::string();
}

}  // namespace

void writeUninstallRegistration(InstallContext& ctx) {
  const InstallSetup& setup = ctx.setup;
  // An empty Appname would name the list itself: nothing is written there.
  std::optional<std::string> key = uninstallRegistrationKey(setup.appname);
  if (!key) {
    record(ctx, "create-key", std::string("HKEY_LOCAL_MACHINE\\") + kUninstallListKey, "failed",
           "the program has no name for its entry");
    ask(ctx, RunMessageId::UninstallRegistrationFailed);
    return;
  }
  UninstallRegistrationInput in;
  in.appname = setup.appname;
  in.displayName = setup.displayName;
  in.windowsFolder = setup.windowsFolder;
  in.destinationFolder = setup.destinationFolder;
  in.undoFileName = ctx.script.readString("General", "UndoFileName", kDefaultUndoFileName);
  in.version = setup.appVersion;
  in.publisher = setup.publisher;
  const int32_t bytes = gaugeMaximumOf(setup.selSizes) - 1;
  in.installedBytes = bytes > 0 ? static_cast<uint64_t>(bytes) : 0;
  in.displayIcon = installedFinishProgram(ctx);
  in.logHash = ctx.log.digest();
  SYSTEMTIME today;
  GetLocalTime(&today);
  in.installDate = installDateText(today.wYear, today.wMonth, today.wDay);

  // A 32-bit setup on 64-bit Windows lands in the 32-bit programs' part of the list, where the
  // system looks for it.
  win32::RegistryKey registry;
  registry.setRoot(HKEY_LOCAL_MACHINE);
  const std::string keyName = "HKEY_LOCAL_MACHINE\\" + *key;
  const std::vector<std::string> missing =
      ctx.journal.enabled() ? missingRegistryKeys(HKEY_LOCAL_MACHINE, *key) : std::vector<std::string>();
  const LONG opened = registry.openKey(*key);
  bool written = opened == ERROR_SUCCESS;
  if (written) noteKeysMade(ctx, HKEY_LOCAL_MACHINE, missing);
  if (ctx.recording())
    record(ctx, "create-key", keyName, written ? "ok" : "failed",
           written ? std::string() : win32::systemErrorText(static_cast<DWORD>(opened)));
  const std::vector<UninstallRegistryValue> values = uninstallRegistrationValues(in);
  for (const UninstallRegistryValue& v : values) {
    if (!written) break;
    noteValueChanging(ctx, HKEY_LOCAL_MACHINE, *key, v.name);
    LONG rc = v.isNumber ? registry.writeInteger(v.name, static_cast<int32_t>(v.number))
                         : registry.writeString(v.name, v.text);
    written = rc == ERROR_SUCCESS;
    if (ctx.recording()) {
      std::string data = v.isNumber ? "REG_DWORD 0x" + toHex(v.number) : "REG_SZ " + v.text;
      record(ctx, "set-value", keyName + "\\" + v.name, written ? "ok" : "failed",
             written ? data : win32::systemErrorText(static_cast<DWORD>(rc)) + "; " + data);
    }
  }
  if (!written) {
    ask(ctx, RunMessageId::UninstallRegistrationFailed);
    return;
  }
  // The entry is this run's: what an earlier run set there and this one does not is taken away.
  for (const char* name : {"DisplayVersion", "Publisher", "InstallDate", "DisplayIcon", "UninstallLogHash"}) {
    if (std::any_of(values.begin(), values.end(), [&](const UninstallRegistryValue& v) { return v.name == name; }))
      continue;
    noteValueChanging(ctx, HKEY_LOCAL_MACHINE, *key, name);
    if (registry.deleteValue(name) == ERROR_SUCCESS) record(ctx, "delete-value", keyName + "\\" + name, "ok");
  }
}

}  // namespace tw
