// The registry phase: Registry/Regs and one section Reg1..Regn per entry.
#include <windows.h>

#include "install/install_phases.h"
#include "script/registry_value_text.h"
#include "util/registry_win32.h"
#include "util/text.h"

namespace tw {

namespace {

enum class EntryEnd { Next, PhaseDone, Aborted };

// One ADDKEY entry: the key opened (created) and the value stored by its type. The key's
// open is not checked: a store into a key that is not open fails like any refused store.
EntryEnd addValue(InstallContext& ctx, win32::RegistryKey& registry, const std::string& section,
                  const std::string& root) {
  const SetupScript& s = ctx.script;
  const std::string path = s.readString(section, "PATH", "");
  registry.openKey(path);
  std::string name = s.readString(section, "NAME", "");
  if (asciiLower(name) == "(default)") name.clear();
  const std::string type = asciiLower(s.readString(section, "TYPE", "reg_sz"));
  const std::string value = s.readString(section, "VALUE", "");

  bool stored = true;
  switch (registryStoreFor(type)) {
    case RegistryStore::String: stored = registry.writeString(name, value) == ERROR_SUCCESS; break;
    case RegistryStore::Dword: stored = registry.writeInteger(name, registryDwordFromText(value)) == ERROR_SUCCESS; break;
    case RegistryStore::Binary: {
      BinaryText bytes = registryBinaryFromText(value, [&ctx] { return cancelCheck(ctx) == CancelAnswer::GoOn; });
      if (bytes.result == BinaryTextResult::Cancelled) return EntryEnd::Aborted;
      stored = bytes.result == BinaryTextResult::Converted && registry.writeBinary(name, bytes.bytes) == ERROR_SUCCESS;
      break;
    }
    case RegistryStore::Nothing: break;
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
      registry.openKey(path);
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
