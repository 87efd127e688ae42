// The registry phase: Registry/Regs and one section Reg1..Regn per entry.
#include <windows.h>

#include <string>
#include <vector>

#include "install/install_phases.h"
#include "install/run_undo.h"
#include "script/registry_value_text.h"
#include "util/registry_win32.h"
#include "util/text.h"

namespace tw {

namespace {

enum class EntryEnd { Next, PhaseDone, Aborted };

// The key as the registry holds it: a root name the phase does not know stands for
// HKEY_CURRENT_USER, where the key really goes.
std::string keyName(const std::string& root, const std::string& path) {
  const std::string realRoot = registryRootByName(root) ? root : "HKEY_CURRENT_USER";
  const bool lead = !path.empty() && path[0] == '\\';
  return realRoot + "\\" + path.substr(lead ? 1 : 0);
}

std::string valueName(const std::string& root, const std::string& path, const std::string& name) {
  return keyName(root, path) + "\\" + (name.empty() ? "(Default)" : name);
}

// Opens (creates) path; the keys it made are logged, so that the removal takes them away once
// they hold nothing more. except: a key the caller logs itself.
LONG openLoggingMadeKeys(InstallContext& ctx, win32::RegistryKey& registry, const std::string& root,
                         const std::string& path, const std::string& except = {}) {
  const std::vector<std::string> missing = missingRegistryKeys(registry.root(), path);
  const LONG rc = registry.openKey(path);
  if (rc != ERROR_SUCCESS) return rc;
  noteKeysMade(ctx, registry.root(), missing);
  for (const std::string& key : missing) {
    if (key != except) ctx.log.writeLine(formatRegistryKeyLine({root, key}));
  }
  return rc;
}

// The type and data as stored, written as the system's registry tool shows them.
std::string storedValueText(RegistryStore store, const std::string& value, const std::string& bytes) {
  switch (store) {
    case RegistryStore::String: return "REG_SZ " + value;
    case RegistryStore::Dword: return "REG_DWORD 0x" + toHex(static_cast<uint32_t>(registryDwordFromText(value)));
    case RegistryStore::Binary: {
      std::string out = "REG_BINARY ";
      for (unsigned char b : bytes) out += toHex(b, 2);
      return out;
    }
    case RegistryStore::Nothing: break;
  }
  return {};
}

// One ADDKEY entry: the key opened (created) and the value stored by its type. The key's
// open is not checked: a store into a key that is not open fails like any refused store.
EntryEnd addValue(InstallContext& ctx, win32::RegistryKey& registry, const std::string& section,
                  const std::string& root) {
  const SetupScript& s = ctx.script;
  const std::string path = s.readString(section, "PATH", "");
  const LONG opened = openLoggingMadeKeys(ctx, registry, root, path);
  std::string name = s.readString(section, "NAME", "");
  if (asciiLower(name) == "(default)") name.clear();
  const std::string type = asciiLower(s.readString(section, "TYPE", "reg_sz"));
  const std::string value = s.readString(section, "VALUE", "");

  const RegistryStore store = registryStoreFor(type);
  if (store != RegistryStore::Nothing && opened == ERROR_SUCCESS) noteValueChanging(ctx, registry.root(), path, name);
  LONG rc = ERROR_SUCCESS;
  std::string bytes;
  std::string badText;  // why the data could not be stored, when it is the text at fault
  switch (store) {
    case RegistryStore::String: rc = registry.writeString(name, value); break;
    case RegistryStore::Dword: rc = registry.writeInteger(name, registryDwordFromText(value)); break;
    case RegistryStore::Binary: {
      BinaryText converted = registryBinaryFromText(value, [&ctx] { return cancelCheck(ctx) == CancelAnswer::GoOn; });
      if (converted.result == BinaryTextResult::Cancelled) return EntryEnd::Aborted;
      if (converted.result == BinaryTextResult::Converted)
        rc = registry.writeBinary(name, converted.bytes);
      else
        badText = "not hex bytes at offset " + toDecimal(static_cast<int64_t>(converted.badPairAt));
      bytes = std::move(converted.bytes);
      break;
    }
    case RegistryStore::Nothing: break;
  }
  const bool stored = rc == ERROR_SUCCESS && badText.empty();
  if (ctx.recording()) {
    const std::string target = valueName(root, path, name);
    if (store == RegistryStore::Nothing) {
      record(ctx, "set-value", target, "skipped", "type \"" + type + "\" is not stored");
    } else if (stored) {
      record(ctx, "set-value", target, "ok", storedValueText(store, value, bytes));
    } else {
      std::string why = !badText.empty()          ? badText
                        : opened != ERROR_SUCCESS ? "the key cannot be opened: " + win32::systemErrorText(opened)
                                                  : win32::systemErrorText(rc);
      record(ctx, "set-value", target, "failed", why + "; " + type + " " + value);
    }
  }
  if (!stored) {
    // Yes skips the rest of the phase; No drops this entry only.
    return ask(ctx, RunMessageId::RegistryWriteError, "110") == MessageAnswer::Yes ? EntryEnd::PhaseDone
                                                                                   : EntryEnd::Next;
  }
  ctx.log.writeLine(formatRegistryValueLine({root, path, name, type, value}));
  return EntryEnd::Next;
}

}  // namespace

PhaseOutcome runRegistryPhase(InstallContext& ctx) {
  const SetupScript& s = ctx.script;
  const int32_t count = s.readInteger("Registry", "Regs", 0);
  for (int32_t k = 1; k <= count; ++k) {
    const std::string section = "Reg" + std::to_string(k);
    if (cancelCheck(ctx) == CancelAnswer::Abort) return PhaseOutcome::Aborted;
    if (s.readInteger(section, "Do", 1) == 0) continue;
    const std::string root = asciiUpper(s.readString(section, "Root", ""));
    // Each entry starts afresh: no key open, HKEY_CURRENT_USER unless the entry names one of
    // the three roots.
    win32::RegistryKey registry;
    if (int32_t known = registryRootByName(root)) registry.setRoot(win32::predefinedRoot(known));
    if (root.empty()) {
      if (ask(ctx, RunMessageId::RegistryRootUnknown, "109") == MessageAnswer::Yes) return PhaseOutcome::Completed;
      ctx.view.closeDownSetup();
      return PhaseOutcome::Aborted;
    }
    if (cancelCheck(ctx) == CancelAnswer::Abort) return PhaseOutcome::Aborted;
    const std::string method = asciiUpper(s.readString(section, "Method", ""));
    if (method == "ADDPATH") {
      // A key that cannot be made goes unnoticed; its line is written all the same.
      const std::string path = s.readString(section, "path", "");
      const LONG rc = openLoggingMadeKeys(ctx, registry, root, path, path.substr(!path.empty() && path[0] == '\\'));
      if (ctx.recording())
        record(ctx, "create-key", keyName(root, path), rc == ERROR_SUCCESS ? "ok" : "failed",
               rc == ERROR_SUCCESS ? std::string() : win32::systemErrorText(rc));
      ctx.log.writeLine(formatRegistryKeyLine({root, path}));
    } else if (method == "ADDKEY") {
      switch (addValue(ctx, registry, section, root)) {
        case EntryEnd::Next: break;
        case EntryEnd::PhaseDone: return PhaseOutcome::Completed;
        case EntryEnd::Aborted: return PhaseOutcome::Aborted;
      }
    }
  }
  return PhaseOutcome::Completed;
}

}  // namespace tw
