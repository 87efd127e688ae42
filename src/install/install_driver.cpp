#include "install/install_driver.h"

#include <cstdint>
#include <exception>
#include <string>

#include "install/install_phases.h"
#include "install/previous_installation.h"
#include "install/run_undo.h"
#include "install/uninstall_registration.h"
#include "util/file_io.h"
#include "util/text.h"

namespace tw {

namespace {

constexpr char kRegisteringStatus[] = "Registering OCX files...";
constexpr char kMissingComponentSection[] = "Error 159";

// An optional sign and decimal digits, within 32 bits.
bool parseDecimal(const std::string& s, int64_t& value) {
  size_t i = (!s.empty() && (s[0] == '+' || s[0] == '-')) ? 1 : 0;
  if (i == s.size() || s.size() - i > 10) return false;
  int64_t v = 0;
  for (size_t k = i; k < s.size(); ++k) {
    if (s[k] < '0' || s[k] > '9') return false;
    v = v * 10 + (s[k] - '0');
  }
  if (s[0] == '-') v = -v;
  if (v < INT32_MIN || v > INT32_MAX) return false;
  value = v;
  return true;
}

// Setup.mtw through VarChange, line by line, into Setup.mt2; both readers from the same texts.
bool expandScript(InstallContext& ctx, const PathVariableProvider& paths) {
  const std::string source = ctx.setup.tempFolder + "Setup.mtw";
  const std::string target = ctx.setup.tempFolder + "Setup.mt2";
  std::string text;
  try {
    text = readWholeFile(source, OpenMode::ReadOwn);
  } catch (const IoError&) {
    ask(ctx, RunMessageId::IndexMissing, source);
    return false;
  }
  ctx.pathValues = PathVariableValues::capture(paths);
  std::string expanded = expandScriptText(text, ctx.pathValues);
  try {
    File out = File::open(target, OpenMode::Replace);
    out.write(expanded);
    out.close();
  } catch (const IoError& e) {
    ask(ctx, e.diskFull() ? RunMessageId::DiskFull : RunMessageId::FileNotWritten, target);
    return false;
  }
  ctx.script = SetupScript::parse(expanded);
  ctx.entryNames = SetupScript::parse(text);
  return true;
}

// Closes the uninstall log. A write that failed on the way closed it early, and the uninstaller
// will leave behind what came after: that goes into the deployment log, once (logCreated: the
// log was made at the start; a log never made was recorded then).
void closeUninstallLog(InstallContext& ctx, bool& logCreated) {
  ctx.log.close();
  if (logCreated && ctx.log.failed()) {
    ctx.phase = "uninstall";
    record(ctx, "write-log", ctx.log.path(), "failed", "the log lacks the lines after its last write");
  }
  logCreated = false;
}

// An earlier version goes over a later one only when the person says Yes (No is the default,
// which an unattended run answers) or /ALLOWDOWNGRADE says so.
bool downgradeAgreed(InstallContext& ctx, const PreviousInstallation& previous) {
  const std::optional<int> order = compareDottedVersions(ctx.setup.appVersion, previous.version);
  if (!previous.registered || !order || *order >= 0) return true;
  const std::string both = "installed " + previous.version + ", this package " + ctx.setup.appVersion;
  if (ctx.setup.allowDowngrade) {
    record(ctx, "check-version", ctx.setup.appname, "ok", both + "; /ALLOWDOWNGRADE");
    return true;
  }
  if (ask(ctx, RunMessageId::DowngradeQuestion, both) == MessageAnswer::Yes) {
    record(ctx, "check-version", ctx.setup.appname, "ok", both + "; the earlier version was chosen");
    return true;
  }
  record(ctx, "check-version", ctx.setup.appname, "refused",
         "version " + previous.version + " is installed, later than this package's " + ctx.setup.appVersion +
             "; nothing was changed (/ALLOWDOWNGRADE installs the earlier version)");
  return false;
}

// The earlier installation's log lines go at the end of this run's log, unless that log no
// longer matches its entry: then nothing of it is trusted, and the run says so and goes on.
void carryOverPreviousLog(InstallContext& ctx, PreviousInstallation& previous) {
  if (!previous.logFound) return;
  if (!previous.logTrusted) {
    record(ctx, "merge-log", previous.logPath, "failed",
           "the log does not match the entry's UninstallLogHash; its lines are not carried over");
    ask(ctx, RunMessageId::PreviousLogNotTrusted, previous.logPath);
    return;
  }
  // A log elsewhere (another destination) goes with the rest at the removal.
  if (asciiLower(previous.logPath) != asciiLower(ctx.log.path())) {
    previous.logBody.push_back(formatFileLine(previous.logPath));
    const std::string recordFile = previous.logPath + kInstallRecordSuffix;
    if (fileExists(recordFile)) previous.logBody.push_back(formatFileLine(recordFile));
  }
  record(ctx, "merge-log", previous.logPath, "ok", toDecimal(static_cast<int64_t>(previous.logBody.size())) + " lines");
  ctx.log.carryOver(std::move(previous.logBody));
}

PhaseOutcome run(InstallContext& ctx, const PathVariableProvider& paths, bool& logCreated) {
  InstallView& view = ctx.view;
  const InstallSetup& setup = ctx.setup;
  // 1. The gauge counts the chosen components' bytes.
  ctx.gaugeMax = gaugeMaximumOf(setup.selSizes);
  view.setGaugeMax(ctx.gaugeMax);
  view.setGaugePosition(0);
  // 2.
  view.setStatus(ctx.text(140));
  view.setDetail(" ");
  view.update();
  // Every change from here on is noted, when the run is to be undone if it aborts; the folders
  // made for the destination before the run are the first.
  ctx.journal.enable(setup.rollback);
  ctx.journal.foldersMade(setup.foldersMadeBefore);
  // Before anything changes: the installation this run goes over.
  ctx.phase = "setup";
  PreviousInstallation previous = findPreviousInstallation(setup.appname);
  if (!downgradeAgreed(ctx, previous)) return PhaseOutcome::Aborted;
  // 3.
  if (!destinationFolderExists(setup.destinationFolder)) {
    const std::vector<std::string> missing =
        ctx.journal.enabled() ? UndoJournal::missingFolders(setup.destinationFolder) : std::vector<std::string>();
    const bool made = createDestinationFolder(setup.destinationFolder);
    ctx.journal.foldersMade(missing);
    record(ctx, "create-folder", setup.destinationFolder, made ? "ok" : "failed");
  }
  // 4, 5. The expanded script and the two readers.
  if (!expandScript(ctx, paths)) return PhaseOutcome::Aborted;
  // 6. The uninstall log with its header.
  std::string undoFileName = ctx.script.readString("General", "UndoFileName", kDefaultUndoFileName);
  const std::string logPath = UninstallLog::pathFor(setup.destinationFolder, undoFileName);
  // Without a log the product cannot be uninstalled, but its files still install.
  ctx.phase = "uninstall";
  if (ctx.journal.enabled()) {
    // An earlier log at that name comes back if the run is undone.
    const size_t slash = logPath.find_last_of('\\');
    if (slash != std::string::npos && slash > 0) makeFolderChainNoted(ctx, logPath.substr(0, slash));
    setAsideBeforeReplacing(ctx, logPath);
  }
  if (ctx.log.open(logPath, UninstallLogHeader{setup.appname, ctx.script.readString("General", "RunBeforeUninstall", "")})) {
    logCreated = true;
    record(ctx, "create-log", logPath, "ok");
    carryOverPreviousLog(ctx, previous);
    // The uninstaller reads its texts from the table this setup shows.
    const std::string table = setup.tempFolder + "setup.lng";
    if (fileExists(table)) {
      // Written as the log is: never through a link someone put at its name.
      const std::string beside = languageFileFor(logPath);
      try {
        const std::string bytes = readWholeFile(table, OpenMode::ReadOwn);
        setAsideBeforeReplacing(ctx, beside);
        File out = File::open(beside, OpenMode::Replace);
        out.write(bytes);
        out.close();
        record(ctx, "copy", beside, "ok", "the uninstaller's texts");
      } catch (const IoError& e) {
        record(ctx, "copy", beside, "failed", e.what());
      }
    }
  } else {
    ctx.journal.putBack(logPath);
    record(ctx, "create-log", logPath, "failed", "the product cannot be uninstalled");
    ask(ctx, RunMessageId::UninstallLogNotCreated, logPath);
  }
  // 7. One section per chosen component.
  ctx.componentSections.clear();
  for (const std::string& n : setup.selComponents)
    ctx.componentSections.push_back(ctx.script.readString("Files", "C" + n, kMissingComponentSection));
  // 8.
  view.update();
  ctx.state.OverwriteAll = false;
  ctx.state.SkipAll = false;
  // 9.
  runUninstallerStep(ctx);
  // 10. The files; the timer moves the gauge whenever messages are processed.
  ctx.phase = "files";
  view.setStatus(ctx.text(18));
  view.setGaugeTimer(true);
  PhaseOutcome files = runFilePhase(ctx);
  view.setGaugeTimer(false);
  if (files == PhaseOutcome::Aborted) return PhaseOutcome::Aborted;
  // 11.
  const int32_t step = ctx.gaugeMax / 30;
  view.setStatus(ctx.text(30));
  advanceGauge(ctx, step);
  view.setDetail(ctx.text(31));
  view.update();
  ctx.phase = "registry";
  if (runRegistryPhase(ctx) == PhaseOutcome::Aborted) return PhaseOutcome::Aborted;
  // 12.
  if (cancelCheck(ctx) == CancelAnswer::Abort) return PhaseOutcome::Aborted;
  advanceGauge(ctx, step);
  view.setDetail(ctx.text(36));
  view.update();
  ctx.phase = "ini";
  if (runIniPhase(ctx) == PhaseOutcome::Aborted) return PhaseOutcome::Aborted;
  // 13.
  view.setDetail(ctx.text(37));
  view.update();
  ctx.phase = "environment";
  if (runEnvironmentPhase(ctx) == PhaseOutcome::Aborted) return PhaseOutcome::Aborted;
  // 14. No shortcuts when the user said so and there are some.
  if (cancelCheck(ctx) == CancelAnswer::Abort) return PhaseOutcome::Aborted;
  advanceGauge(ctx, step);
  ctx.phase = "shortcuts";
  if (!(setup.noIcons && ctx.script.readInteger("Startmenu", "sms", 0) >= 1)) {
    view.setDetail(ctx.text(40));
    view.update();
    if (runShortcutPhase(ctx) == PhaseOutcome::Aborted) return PhaseOutcome::Aborted;
  }
  // 15. This status is the same in every language.
  ctx.phase = "registration";
  view.setStatus(kRegisteringStatus);
  runRegistrationPhase(ctx);
  // 16. The gauge ends just short of full.
  view.setGaugePosition(ctx.gaugeMax - ctx.gaugeMax / 100);
  view.setDetail("");
  view.setStatus(ctx.text(43));
  if (cancelCheck(ctx) == CancelAnswer::Abort) return PhaseOutcome::Aborted;
  // 17. An upgrade's clean-up first: the entry's log hash covers the lines carried over.
  ctx.phase = "uninstall";
  removeFilesNoLongerShipped(ctx, previous.record);
  removeRegistryNoLongerWritten(ctx);
  ctx.log.writeCarriedLines();
  writeInstallRecord(ctx);
  writeUninstallRegistration(ctx);
  // 18.
  closeUninstallLog(ctx, logCreated);
  return PhaseOutcome::Completed;
}

}  // namespace

int32_t gaugeMaximumOf(const std::vector<std::string>& sizes) {
  int64_t m = 1;
  for (const std::string& s : sizes) {
    int64_t v = 0;
    if (parseDecimal(s, v)) m += v;
    if (m > INT32_MAX) m = INT32_MAX;
  }
  return static_cast<int32_t>(m < INT32_MIN ? INT32_MIN : m);
}

PhaseOutcome runInstallation(InstallContext& ctx, const PathVariableProvider& paths) {
  PhaseOutcome outcome = PhaseOutcome::Aborted;
  bool logCreated = false;
  try {
    outcome = run(ctx, paths, logCreated);
  } catch (const IoError& e) {
    // A file the run cannot write (the target itself, a full disk while writing it): named,
    // then the run ends as aborted.
    ctx.view.setGaugeTimer(false);
    ask(ctx, e.diskFull() ? RunMessageId::DiskFull : RunMessageId::FileNotWritten, e.path());
  } catch (const std::exception& e) {
    ctx.view.setGaugeTimer(false);
    ask(ctx, RunMessageId::ExtractionFailed, std::string("109 (") + e.what() + ")");
  }
  closeUninstallLog(ctx, logCreated);
  if (outcome == PhaseOutcome::Aborted) {
    // The user's Cancel (in the progress window, or in the file-exists question) ended it,
    // unless an error came after it; seen before the run's own request below hides it.
    ctx.cancelledByUser = (ctx.state.CancelRequested || ctx.state.ExistsAnswer == 3) && !ctx.errorWhileCancelling;
    ctx.state.CancelRequested = true;
    if (ctx.journal.enabled()) {
      ctx.view.setGaugeTimer(false);
      rollBackRun(ctx);
    }
    return outcome;
  }
  commitRun(ctx);
  // 19, 20.
  ctx.view.runCompleted();
  return outcome;
}

ExitCode runExitCode(const InstallContext& ctx, PhaseOutcome outcome) {
  if (ctx.rollbackIncomplete) return ExitCode::FatalError;
  if (outcome == PhaseOutcome::Completed) return ctx.restartScheduled ? ExitCode::RestartRequired : ExitCode::Installed;
  return ctx.cancelledByUser ? ExitCode::Cancelled : ExitCode::FatalError;
}

}  // namespace tw
