// The INI phase (ini/inis and one section ini1..inin per entry) and the environment phase
// (env/envs and env1..envn).
#include <windows.h>

#include "install/install_phases.h"
#include "install/run_undo.h"
#include "script/ini_file.h"
#include "util/environment_win32.h"
#include "util/file_io.h"
#include "util/registry_win32.h"

namespace tw {

namespace {

// Long enough for a live program to answer, short enough that a hung one cannot stall the
// setup: every hung window is passed over at once, a slow one after this.
constexpr UINT kAnnounceTimeoutMs = 5000;

std::string withReason(const std::string& subject, uint32_t systemCode) {
  return systemCode ? subject + " (" + win32::systemErrorText(systemCode) + ")" : subject;
}

// Why a file could not be written, in the system's words when it gave a code.
std::string reasonOf(const IoError& e) {
  return e.systemCode() ? win32::systemErrorText(e.systemCode()) : std::string(e.what());
}

// Stores text as the system variable name: a REG_SZ value of the environment key below
// HKEY_LOCAL_MACHINE. A key that cannot be opened leaves the variable unset without a word; a
// value the opened key refuses is reported. True when stored.
bool storeSystemVariable(InstallContext& ctx, const std::string& name, const std::string& text) {
  win32::RegistryKey registry;
  registry.setRoot(HKEY_LOCAL_MACHINE);
  const LONG opened = registry.openKey(win32::kSystemEnvironmentKey);
  if (opened != ERROR_SUCCESS) {
    // Not a word on the screen; the log says why.
    if (ctx.recording())
      record(ctx, "set-variable", name, "failed",
             "the environment key cannot be opened: " + win32::systemErrorText(static_cast<DWORD>(opened)));
    return false;
  }
  // A variable this run brings into being goes at the removal; one that was there stays.
  const bool existed = RegGetValueA(HKEY_LOCAL_MACHINE, win32::kSystemEnvironmentKey, name.c_str(), RRF_RT_ANY, nullptr,
                                    nullptr, nullptr) == ERROR_SUCCESS;
  noteValueChanging(ctx, HKEY_LOCAL_MACHINE, win32::kSystemEnvironmentKey, name, true);
  LONG rc = registry.writeString(name, text);
  if (rc == ERROR_SUCCESS && !existed && !name.empty())
    ctx.log.writeLine(formatRegistryValueLine({"HKEY_LOCAL_MACHINE", win32::kSystemEnvironmentKey, name, "reg_sz", text}));
  if (ctx.recording())
    record(ctx, "set-variable", name, rc == ERROR_SUCCESS ? "ok" : "failed",
           rc == ERROR_SUCCESS ? text : win32::systemErrorText(static_cast<DWORD>(rc)) + "; " + text);
  if (rc == ERROR_SUCCESS) return true;
  ask(ctx, RunMessageId::EnvironmentNotStored, withReason(name, static_cast<uint32_t>(rc)));
  return false;
}

}  // namespace

PhaseOutcome runIniPhase(InstallContext& ctx) {
  const SetupScript& s = ctx.script;
  const int32_t count = s.readInteger("ini", "inis", 0);
  for (int32_t k = 1; k <= count; ++k) {
    const std::string section = "ini" + std::to_string(k);
    if (cancelCheck(ctx) == CancelAnswer::Abort) return PhaseOutcome::Aborted;
    const std::string file = s.readString(section, "file", "");
    // The uninstaller deletes a file this entry creates; one that was there stays.
    const bool created = !fileExists(file);
    if (created) ctx.log.writeLine(formatFileLine(file));
    // Still the package's: an upgrade's clean-up leaves it to the earlier log's line.
    if (!file.empty()) ctx.log.noteShipped(file);
    const std::string value = s.readString(section, "value", "");
    const std::string name = s.readString(section, "name", "");
    const std::string iniSection = s.readString(section, "section", "");
    // "[section] name=value"; an empty name removes the section.
    auto entry = [&] {
      std::string e = "[" + iniSection + "]";
      if (!name.empty()) e += " " + name + "=" + value;
      return e;
    };
    if (file.empty()) {  // names no file: nothing to change
      if (ctx.recording()) record(ctx, "set-entry", "", "skipped", entry() + ": no file named");
      continue;
    }
    const char* action = name.empty() ? "delete-section" : "set-entry";
    try {
      // The product's INI file may lie where others can write: a link at its name is not read
      // through (its content would land in the new file, readable there).
      IniFile ini = IniFile::load(file, OpenMode::ReadOwn);
      ini.setValue(iniSection, name, value);
      // The file as it was comes back if the run is undone.
      if (!setAsideBeforeReplacing(ctx, file)) ctx.journal.cannotUndo(file, "the INI file could not be kept as it was");
      ini.save();
      // Nothing changed, nothing written: the file stays as it was.
      if (!pathExists(file)) ctx.journal.putBack(file);
      if (ctx.recording()) record(ctx, action, file, "ok", created ? entry() + " (new file)" : entry());
    } catch (const IoError& e) {
      ctx.journal.putBack(file);
      if (ctx.recording()) record(ctx, action, file, "failed", entry() + ": " + reasonOf(e));
      ask(ctx, RunMessageId::IniFileNotWritten, withReason(file, e.systemCode()));
    }
  }
  return PhaseOutcome::Completed;
}

PhaseOutcome runEnvironmentPhase(InstallContext& ctx) {
  const SetupScript& s = ctx.script;
  const int32_t count = s.readInteger("env", "envs", 0);
  bool changed = false;
  PhaseOutcome outcome = PhaseOutcome::Completed;
  for (int32_t k = 1; k <= count; ++k) {
    const std::string section = "env" + std::to_string(k);
    if (cancelCheck(ctx) == CancelAnswer::Abort) {
      outcome = PhaseOutcome::Aborted;
      break;
    }
    const int32_t mode = s.readInteger(section, "mode", -1);
    if (mode != 0 && mode != 1) {
      if (ctx.recording())
        record(ctx, "set-variable", s.readString(section, "name", ""), "skipped",
               "mode \"" + s.readString(section, "mode", "") + "\" is neither 0 nor 1");
      ask(ctx, RunMessageId::EnvironmentModeUnknown);
      continue;
    }
    const std::string value = s.readString(section, "value", "");
    const std::string name = s.readString(section, "name", "");
    std::string text = value;
    if (mode == 0) {
      // Appends to the value this program was started with, not to what the registry holds.
      const std::string current = win32::processEnvironmentVariable(name);
      if (!current.empty()) text = current + ";" + value;
    }
    if (storeSystemVariable(ctx, name, text)) changed = true;
  }
  // Programs started from the shell from now on see the new values.
  if (changed) win32::announceEnvironmentChange(kAnnounceTimeoutMs);
  return outcome;
}

}  // namespace tw
