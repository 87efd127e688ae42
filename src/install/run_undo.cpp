/*
 * Ties the installation run to its undo journal. The helpers called around each change tell the
 * journal what was there before or what the run made, and rollBackRun has the journal undo it
 * through Win32UndoSystem, which works on the registry, registered components and the restart
 * list. Order matters: an old value, missing keys and existing files must be looked at before the
 * change, while made keys are noted after it. rollBackRun and commitRun both pass the steps the
 * journal returns to the deployment log.
 */
#include "install/run_undo.h"

#include <cstdint>

#include "install/install_driver.h"
#include "util/environment_win32.h"
#include "util/file_io.h"
#include "util/registry_win32.h"
#include "util/self_registration_win32.h"
#include "util/text.h"

namespace tw {

namespace {

constexpr char kSessionManagerKey[] = "System\\CurrentControlSet\\Control\\Session Manager";
constexpr char kPendingRenames[] = "PendingFileRenameOperations";
// As the environment phase waits for the broadcast.
constexpr UINT kAnnounceTimeoutMs = 5000;
// What one message names at most; the deployment log names every one.
constexpr size_t kNamedInMessage = 10;

// Drops one leading backslash, so "\Software\X" and "Software\X" name the same key in the registry
// calls and in the journal.
std::string withoutLead(const std::string& key) { return !key.empty() && key[0] == '\\' ? key.substr(1) : key; }

class Win32UndoSystem : public UndoSystem {
 public:
  // Writes the prior value back with its old type, or deletes the value when there was none. As in
  // the other methods here, an empty result means done and a text says why not.
  std::string restoreValue(int32_t root, const std::string& key, const std::string& name,
                           const std::optional<PriorValue>& prior) override {
    HKEY k = nullptr;
    LONG rc = RegOpenKeyExA(win32::predefinedRoot(root), withoutLead(key).c_str(), 0, KEY_SET_VALUE, &k);
    // With no prior value, a key already gone leaves nothing to delete. With one, the missing key
    // is a failure, since the key is not created again here.
    if (rc == ERROR_FILE_NOT_FOUND && !prior) return "";
    if (rc != ERROR_SUCCESS) return win32::systemErrorText(static_cast<DWORD>(rc));
    const char* n = name.empty() ? nullptr : name.c_str();
    if (prior)
      rc = RegSetValueExA(k, n, 0, prior->type, reinterpret_cast<const BYTE*>(prior->data.data()),
                          static_cast<DWORD>(prior->data.size()));
    else
      rc = RegDeleteValueA(k, n);
    RegCloseKey(k);
    if (rc == ERROR_SUCCESS || (!prior && rc == ERROR_FILE_NOT_FOUND)) return "";
    return win32::systemErrorText(static_cast<DWORD>(rc));
  }

  // Removes a key only when it holds no values and no subkeys, so nested keys have to be passed
  // deepest first. A key already gone counts as done.
  std::string deleteKey(int32_t root, const std::string& key) override {
    HKEY k = nullptr;
    const std::string path = withoutLead(key);
    LONG rc = RegOpenKeyExA(win32::predefinedRoot(root), path.c_str(), 0, KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS, &k);
    if (rc == ERROR_FILE_NOT_FOUND) return "";
    if (rc != ERROR_SUCCESS) return win32::systemErrorText(static_cast<DWORD>(rc));
    // Both start at 1 because the query's result is not checked: if it fails without filling them
    // in, the key counts as not empty and is kept.
    DWORD subkeys = 1, values = 1;
    RegQueryInfoKeyA(k, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values, nullptr, nullptr, nullptr, nullptr);
    RegCloseKey(k);
    if (subkeys || values) return "the key is not empty: it holds something the setup did not put there";
    rc = RegDeleteKeyA(win32::predefinedRoot(root), path.c_str());
    return rc == ERROR_SUCCESS ? "" : win32::systemErrorText(static_cast<DWORD>(rc));
  }

  // The result type is shared with registration, so Registered here means that the unregistering
  // call succeeded.
  std::string unregister(const std::string& path) override {
    const win32::Registration r = win32::unregisterComponent(path);
    switch (r.result) {
      case win32::RegistrationResult::Registered: return "";
      case win32::RegistrationResult::NotLoaded: return "the file does not load: " + win32::systemErrorText(r.systemError);
      case win32::RegistrationResult::NoEntry: return "the file has no DllUnregisterServer";
      case win32::RegistrationResult::Failed:
        return "DllUnregisterServer returned 0x" + toHex(static_cast<uint32_t>(r.code), 8);
    }
    return "";
  }

  std::string withdrawRestartMoves(const std::vector<std::string>& sources) override {
    const std::optional<win32::RegistryValue> list = win32::readRegistryValue(HKEY_LOCAL_MACHINE, kSessionManagerKey, kPendingRenames);
    if (!list) return "";
    // The value is one list for the whole system and may hold moves of other programs, so the rest
    // is written back with its type and the value is deleted only when nothing remains.
    const std::string rest = withoutRestartMoves(list->data, sources);
    HKEY k = nullptr;
    LONG rc = RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSessionManagerKey, 0, KEY_SET_VALUE, &k);
    if (rc != ERROR_SUCCESS) return win32::systemErrorText(static_cast<DWORD>(rc));
    rc = rest.empty() ? RegDeleteValueA(k, kPendingRenames)
                      : RegSetValueExA(k, kPendingRenames, 0, list->type, reinterpret_cast<const BYTE*>(rest.data()),
                                       static_cast<DWORD>(rest.size()));
    RegCloseKey(k);
    return rc == ERROR_SUCCESS ? "" : win32::systemErrorText(static_cast<DWORD>(rc));
  }

  void announceEnvironmentChange() override { win32::announceEnvironmentChange(kAnnounceTimeoutMs); }
};

}  // namespace

// Keeps the low 32 bits of the handle, so a root has the same number in 32-bit and 64-bit
// programs: HKEY_LOCAL_MACHINE, 0x80000002, gives -2147483646.
int32_t rootNumber(HKEY root) { return static_cast<int32_t>(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(root))); }

// Must run before the value is written. A value that does not exist yet is noted with an empty
// prior, the case in which restoreValue deletes.
void noteValueChanging(InstallContext& ctx, HKEY root, const std::string& key, const std::string& name, bool environment) {
  if (!ctx.journal.enabled()) return;
  std::optional<PriorValue> prior;
  if (std::optional<win32::RegistryValue> v = win32::readRegistryValue(root, withoutLead(key), name))
    prior = PriorValue{v->type, v->data};
  ctx.journal.valueChanging(rootNumber(root), withoutLead(key), name, prior, environment);
}

// Walks the path from the top and returns the missing keys, outermost first: for "Software\A\B"
// with only "Software" there, "Software\A" and "Software\A\B". Call it before the key is created.
std::vector<std::string> missingRegistryKeys(HKEY root, const std::string& key) {
  const std::string path = withoutLead(key);
  std::vector<std::string> missing;
  for (size_t end = 0; end != std::string::npos && end < path.size();) {
    end = path.find('\\', end + 1);
    const std::string part = path.substr(0, end);
    // Nothing can exist below a missing key, so the remaining parts are added without asking the
    // registry.
    if (!missing.empty()) {
      missing.push_back(part);
      continue;
    }
    HKEY k = nullptr;
    const LONG rc = RegOpenKeyExA(root, part.c_str(), 0, KEY_QUERY_VALUE, &k);
    if (rc == ERROR_SUCCESS)
      RegCloseKey(k);
    else if (rc == ERROR_FILE_NOT_FOUND)
      missing.push_back(part);
  }
  return missing;
}

// Call it after the creation, with the list taken before it. Keys that still cannot be opened are
// left out, as the creation may have stopped halfway.
void noteKeysMade(InstallContext& ctx, HKEY root, const std::vector<std::string>& missingBefore) {
  if (!ctx.journal.enabled()) return;
  for (const std::string& key : missingBefore) {
    HKEY k = nullptr;
    if (RegOpenKeyExA(root, key.c_str(), 0, KEY_QUERY_VALUE, &k) != ERROR_SUCCESS) continue;
    RegCloseKey(k);
    ctx.journal.keyMade(rootNumber(root), key);
  }
}

bool makeFolderChainNoted(InstallContext& ctx, const std::string& folder) {
  const std::vector<std::string> missing =
      ctx.journal.enabled() ? UndoJournal::missingFolders(folder) : std::vector<std::string>();
  const bool made = createFolderChain(folder);
  // Noted even when the chain failed, because its upper folders may have been made by then.
  ctx.journal.foldersMade(missing);
  return made;
}

// Must run before the file is written, since afterwards a new file could not be told from one that
// was there. With the journal off it returns true and does nothing.
bool setAsideBeforeReplacing(InstallContext& ctx, const std::string& path) {
  if (!ctx.journal.enabled()) return true;
  if (!pathExists(path)) {
    ctx.journal.fileMade(path);
    return true;
  }
  return ctx.journal.setAside(path);
}

// Returns true only if every step succeeded. Otherwise it sets rollbackIncomplete and shows one
// message for all the failures.
bool rollBackRun(InstallContext& ctx) {
  ctx.phase = "rollback";
  Win32UndoSystem system;
  const std::vector<UndoStep> steps = ctx.journal.rollBack(system);
  std::string named;
  size_t failed = 0;
  for (const UndoStep& s : steps) {
    record(ctx, s.action, s.target, s.ok ? "ok" : "failed", s.detail);
    if (s.ok) continue;
    // Failures past the tenth are counted but not named: with 13, the message lists 10 and then
    // says that 3 more are in the deployment log.
    if (++failed <= kNamedInMessage) named += "\r\n" + s.target + ": " + s.detail;
  }
  if (failed == 0) {
    record(ctx, "roll-back", ctx.setup.destinationFolder, "ok", toDecimal(static_cast<int64_t>(steps.size())) + " changes undone");
    return true;
  }
  if (failed > kNamedInMessage)
    named += "\r\n(" + toDecimal(static_cast<int64_t>(failed - kNamedInMessage)) + " more in the deployment log)";
  record(ctx, "roll-back", ctx.setup.destinationFolder, "failed",
         toDecimal(static_cast<int64_t>(failed)) + " of " + toDecimal(static_cast<int64_t>(steps.size())) +
             " changes could not be undone");
  ctx.rollbackIncomplete = true;
  ask(ctx, RunMessageId::RollbackIncomplete, named);
  return false;
}

// Each step that commit returns is recorded as failed; no message is shown and the caller gets no
// result.
void commitRun(InstallContext& ctx) {
  for (const UndoStep& s : ctx.journal.commit()) record(ctx, s.action, s.target, "failed", s.detail);
}

}  // namespace tw
