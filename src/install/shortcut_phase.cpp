// The shortcut phase: Startmenu/sms and one section sm1..smn per shortcut.
#include "install/install_phases.h"
#include "install/run_undo.h"
#include "util/file_io.h"
#include "util/registry_win32.h"
#include "util/shortcut_win32.h"
#include "util/text.h"

namespace tw {

PhaseOutcome runShortcutPhase(InstallContext& ctx) {
  const SetupScript& s = ctx.script;
  const int32_t count = s.readInteger("Startmenu", "sms", 0);
  for (int32_t k = 1; k <= count; ++k) {
    const std::string section = "sm" + std::to_string(k);
    std::string folder = s.readString(section, "path", "");
    if (!folder.empty() && folder.back() != '\\') folder += '\\';
    const std::string linkFile = folder + s.readString(section, "name", "") + ".lnk";
    const std::string to = s.readString(section, "to", "");
    // Only a file that is there gets a shortcut (a folder does not count).
    if (!fileExists(to)) {
      if (ctx.recording()) record(ctx, "create-shortcut", linkFile, "skipped", "no file " + to);
      continue;
    }
    if (!folder.empty()) {
      const std::string chain = folder.substr(0, folder.size() - 1);
      if (!destinationFolderExists(chain)) {
        const std::vector<std::string> missing =
            ctx.journal.enabled() ? UndoJournal::missingFolders(chain) : std::vector<std::string>();
        const bool made = createDestinationFolder(chain);
        ctx.journal.foldersMade(missing);
        record(ctx, "create-folder", chain, made ? "ok" : "failed");
      }
    }
    win32::Shortcut link;
    link.arguments = s.readString(section, "parameter", "");
    link.workingFolder = s.readString(section, "workdir", "");
    link.iconFile = s.readString(section, "iconfile", to);
    link.iconIndex = s.readInteger(section, "iconindex", 0);
    link.target = to;
    // A shortcut that cannot be saved is not reported; its line goes into the log all the same.
    // A shortcut of that name comes back if the run is undone.
    setAsideBeforeReplacing(ctx, linkFile);
    const HRESULT saved = win32::createShortcut(linkFile, link);
    if (saved != S_OK && !pathExists(linkFile)) ctx.journal.putBack(linkFile);
    if (ctx.recording()) {
      std::string what = link.arguments.empty() ? to : to + " " + link.arguments;
      if (saved == S_OK)
        record(ctx, "create-shortcut", linkFile, "ok", what);
      else
        record(ctx, "create-shortcut", linkFile, "failed",
               win32::systemErrorText(static_cast<DWORD>(saved)) + " (0x" + toHex(static_cast<uint32_t>(saved), 8) +
                   "); " + what);
    }
    ctx.log.writeLine(formatFileLine(linkFile));
    advanceGauge(ctx, ctx.gaugeMax / 50);
    if (cancelCheck(ctx) == CancelAnswer::Abort) return PhaseOutcome::Aborted;
  }
  return PhaseOutcome::Completed;
}

}  // namespace tw
