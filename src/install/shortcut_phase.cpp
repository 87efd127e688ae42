// The shortcut phase: Startmenu/sms and one section sm1..smn per shortcut.
#include "install/install_phases.h"
#include "util/file_io.h"
#include "util/shortcut_win32.h"

namespace tw {

PhaseOutcome runShortcutPhase(InstallContext& ctx) {
  const SetupScript& s = ctx.script;
  const int32_t count = s.readInteger("Startmenu", "sms", 0);
  for (int32_t k = 1; k <= count; ++k) {
    const std::string section = "sm" + std::to_string(k);
    // Only a file that is there gets a shortcut (a folder does not count).
    if (!fileExists(s.readString(section, "to", ""))) continue;
    std::string folder = s.readString(section, "path", "");
    if (!folder.empty() && folder.back() != '\\') folder += '\\';
    if (!folder.empty()) {
      const std::string chain = folder.substr(0, folder.size() - 1);
      if (!destinationFolderExists(chain)) createDestinationFolder(chain);
    }
    win32::Shortcut link;
    link.arguments = s.readString(section, "parameter", "");
    link.workingFolder = s.readString(section, "workdir", "");
    link.iconFile = s.readString(section, "iconfile", s.readString(section, "to", ""));
    link.iconIndex = s.readInteger(section, "iconindex", 0);
    link.target = s.readString(section, "to", "");
    const std::string linkFile = folder + s.readString(section, "name", "") + ".lnk";
    // A shortcut that cannot be saved is not reported; its line goes into the log all the same.
    win32::createShortcut(linkFile, link);
    ctx.log.writeLine(formatFileLine(linkFile));
    advanceGauge(ctx, ctx.gaugeMax / 50);
    if (cancelCheck(ctx) == CancelAnswer::Abort) return PhaseOutcome::Aborted;
  }
  return PhaseOutcome::Completed;
}

}  // namespace tw
