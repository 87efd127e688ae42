// The installation run's context: what every phase reads and writes, handed to each phase
// with the view. No phase includes a form header; the forms fill InstallSetup and implement
// InstallView and ProgressState.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "install/install_view.h"
#include "install/undo_journal.h"
#include "install/uninstall_log.h"
#include "package/archive_extract.h"
#include "script/language_table.h"
#include "script/path_variables.h"
#include "script/setup_script.h"

namespace tw {

class DeploymentLog;

// The values the progress window keeps for the run (all clear when it is shown). The Cancel
// button and the close box set CancelRequested while messages are processed; the file-exists
// question sets ExistsAnswer, OverwriteAll and SkipAll.
struct ProgressState {
  bool CloseAllowed = false;
  bool CancelRequested = false;
  bool OverwriteAll = false;
  bool SkipAll = false;
  int32_t ExistsAnswer = 0;
  int32_t CurFileBytes = 0;  // bytes of the current entry written so far
  int32_t DoneBytes = 0;     // sizes of the entries the file phase has finished
};

// What the wizard and the main window hand to the run. Folders end in a backslash except
// destinationFolder, which is the destination as the user gave it.
struct InstallSetup {
  std::string tempFolder;    // Setup.mtw, Data.idx, the scratch files
  std::string sourceFolder;  // Setup.idx, Setup.iyz, the data archive
  std::string destinationFolder;
  std::string windowsFolder;
  std::string appname;
  std::string displayName;    // General/UninstallString: the installed programs' list shows it
  std::string appVersion;     // General/AppVersion
  std::string publisher;      // General/Publisher
  std::string finishProgram;  // Finish/ProgramFile as read (lower case, not expanded)
  std::vector<std::string> selComponents;  // the chosen components' numbers, decimal text
  std::vector<std::string> selSizes;       // their sizes, decimal text
  bool noIcons = false;                    // the wizard's chkNo
  bool allowDowngrade = false;             // /ALLOWDOWNGRADE: an earlier version goes over a later one unasked
  bool rollback = false;                   // General/Rollback: an aborted run undoes what it changed
  // The folders the setup made for the destination before the run, outermost first.
  std::vector<std::string> foldersMadeBefore;
};

struct InstallContext {
  InstallContext(InstallView& v, ProgressState& s, const LanguageTable& l, ArchiveExtractor& e,
                 const InstallSetup& i, std::vector<std::string>& r)
      : view(v), state(s), language(l), extractor(e), setup(i), registerFiles(r) {}

  InstallView& view;
  ProgressState& state;
  const LanguageTable& language;
  ArchiveExtractor& extractor;
  const InstallSetup& setup;
  std::vector<std::string>& registerFiles;  // the file phase adds, the registration phase reads

  SetupScript script;      // the expanded script Setup.mt2: every phase reads its settings here
  SetupScript entryNames;  // the unexpanded Setup.mtw: archive entry names of file entries only
  PathVariableValues pathValues;  // the values the script was expanded with
  UninstallLog log;
  std::vector<std::string> componentSections;  // one per chosen component, in order
  int32_t gaugeMax = 1;                        // M
  // The machine-readable log of this run, when it keeps one; record() writes to it.
  DeploymentLog* deployment = nullptr;
  const char* phase = "setup";  // the phase field of the lines recorded now
  // What the setup's exit code needs to know of the run.
  bool restartScheduled = false;      // a file in use is replaced at the next restart
  bool errorWhileCancelling = false;  // an error was shown after the user's Cancel
  bool cancelledByUser = false;       // set when the run is aborted
  bool rollbackIncomplete = false;    // the rollback of an aborted run left something changed
  // Every change of the run, when it may be undone (InstallSetup::rollback).
  UndoJournal journal;
  // Whether record() writes anywhere: a line's detail is worked out only then, so a run
  // without a log pays nothing per file.
  bool recording() const { return deployment != nullptr; }

  const std::string& text(int line) const { return language.text(line); }
};

// How a phase ended. Aborted ends the run: nothing after it runs.
enum class PhaseOutcome { Completed, Aborted };

// The one way the run shows a message: the box's lines, buttons, icon and default answer come
// from the run's table of messages; err goes into %err%.
MessageAnswer ask(InstallContext& ctx, RunMessageId id, std::string_view err = {});
// The description ask() hands to the view, for tests and the unattended log.
RunMessage describeRunMessage(const LanguageTable& language, RunMessageId id, std::string_view err);

// One line in the run's deployment log, stamped with ctx.phase; nothing when the run keeps no
// log. A line that cannot be written (a full disk) never stops the installation: it is lost
// and the run goes on.
void record(InstallContext& ctx, std::string_view action, std::string_view target, std::string_view result,
            std::string_view detail = {});
// The answer's name as the deployment log writes it: "OK", "Cancel", "Yes", "No".
const char* answerName(MessageAnswer answer);

// The cancel check between entries of the later phases: messages processed, the window
// updated; when a cancel was confirmed, the abort question (No clears CancelRequested).
enum class CancelAnswer { GoOn, Abort };
CancelAnswer cancelCheck(InstallContext& ctx);

// P := P + delta, clamped by the gauge.
void advanceGauge(InstallContext& ctx, int32_t delta);

}  // namespace tw
