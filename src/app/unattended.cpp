/*
 * Carries out a /SILENT or /VERYSILENT setup from unpacking to exit code, with switches and script
 * defaults standing in for the wizard's pages. One Unattended object holds the run: run() unpacks
 * and reads the control files, choose() fills in the wizard's values and creates the destination,
 * and install() hands them to runInstallation and deals with a restart. Later steps use members
 * filled by earlier ones, so their order is fixed. UnattendedView stands between the installation
 * and the progress window, which exists in /SILENT alone.
 */
#include "app/unattended.h"

#include <windows.h>

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "app/startup.h"
#include "controls/application.h"
#include "controls/win_reboot.h"
#include "forms/forms.h"
#include "forms/setup_folders.h"
#include "install/install_driver.h"
#include "script/component_choice.h"
#include "script/path_variables_win32.h"
#include "util/file_io.h"
#include "util/path.h"
#include "util/text.h"

namespace tw {

// Nobody is there to insert a disk or find an archive, so both questions end in Cancel. The
// question whether to abort gets Yes, whatever default the message carries; the rest take their
// own default.
MessageAnswer unattendedAnswer(const RunMessage& message) {
  switch (message.id) {
    case RunMessageId::NextDisk:
    case RunMessageId::ArchiveMissing: return MessageAnswer::Cancel;
    case RunMessageId::AbortQuestion: return MessageAnswer::Yes;
    default: return message.defaultAnswer;
  }
}

namespace {

void note(DeploymentLog& log, std::string_view action, std::string_view target, std::string_view result,
          std::string_view detail = {}) {
  log.note("setup", action, target, result, detail);
}

// The run's view without a person: every question answered by rule; the progress window, in
// /SILENT, shows the run and offers Cancel.
class UnattendedView : public InstallView {
 public:
  // Without a window answers_ is forced to true, so showMessage does not reach the null pointer.
  // The window and the state must outlive the view, which keeps a pointer and a reference to them.
  UnattendedView(InstallView* window, ProgressState& state, bool answers)
      : window_(window), state_(state), answers_(answers || !window) {}

  void setStatus(const std::string& text) override {
    if (window_) window_->setStatus(text);
  }
  void setDetail(const std::string& text) override {
    if (window_) window_->setDetail(text);
  }
  void setGaugeMax(int32_t max) override {
    // Own copies of maximum and position are kept so that gaugePosition works without a window.
    // The window gets the number as passed in, while the copy is held to 1 or more.
    max_ = max < 1 ? 1 : max;
    if (window_) window_->setGaugeMax(max);
  }
  void setGaugePosition(int32_t position) override {
    // Held between 0 and max_: with a maximum of 100, position 150 is recorded as 100 and -5 as 0.
    position_ = position < 0 ? 0 : position > max_ ? max_ : position;
    if (window_) window_->setGaugePosition(position);
  }
  int32_t gaugePosition() const override { return position_; }
  void setGaugeTimer(bool enabled) override {
    if (window_) window_->setGaugeTimer(enabled);
  }
  void repaintGauge() override {
    if (window_) window_->repaintGauge();
  }
  void update() override {
    if (window_) window_->update();
  }
  void processMessages() override {
    if (window_) window_->processMessages();
  }
  void processMessagesNow() override {
    if (window_) window_->processMessagesNow();
  }
  MessageAnswer showMessage(const RunMessage& message) override {
    return answers_ ? unattendedAnswer(message) : window_->showMessage(message);
  }
  // Never asked: the run decides each existing file by its version or time.
  void askFileExists(const std::string&) override { state_.ExistsAnswer = 2; }
  bool decidesExistingFilesByRule() const override { return true; }
  // Left empty because install() decides about the restart itself once the run has returned.
  void proposeRestart() override {}
  // The caller ends the setup once the run has returned.
  void closeDownSetup() override {}
  void runCompleted() override {
    if (window_) window_->runCompleted();
  }

 private:
  InstallView* window_;
  ProgressState& state_;
  bool answers_;
  int32_t max_ = 1;
  int32_t position_ = 0;
};

// The folders the setup made, removed however the run ends.
struct WorkFolders {
  std::string temp, extraction;
  ~WorkFolders() {
    try {
      removeWorkFolder(temp, false);
      removeWorkFolder(extraction, true);
    } catch (...) {
      // What cannot be removed stays; the exit code is what matters now.
    }
  }
};

// The windows of /SILENT: only the progress window is ever shown.
struct SilentWindows {
  // A window class must be registered before a window of it can be created, so the application and
  // the control classes are set up ahead of the forms.
  explicit SilentWindows(const LanguageTable& language) {
    Application& app = Application::instance();
    HINSTANCE instance = GetModuleHandleA(nullptr);
    app.initialize(instance, "Setup");
    registerControlClasses(instance);
    forms = std::make_unique<Forms>();
    forms->main.create();
    HWND owner = app.handle();
    forms->wizard.create(owner);
    forms->progress.create(owner);
    forms->close.create(owner);
    forms->exists.create(owner);
    forms->main.setLanguage(language);
    forms->main.FillLanguage();
    HWND progress = forms->progress.handle();
    RECT r;
    GetWindowRect(progress, &r);
    int w = r.right - r.left, h = r.bottom - r.top;
    // Centres the window on the primary screen: when it is 400 pixels wide on a 1024 pixel screen,
    // its left edge goes to 312. SWP_NOSIZE makes the two zeros for the size count for nothing.
    SetWindowPos(progress, HWND_TOP, (GetSystemMetrics(SM_CXSCREEN) - w) / 2, (GetSystemMetrics(SM_CYSCREEN) - h) / 2, 0,
                 0, SWP_NOSIZE);
  }
  std::unique_ptr<Forms> forms;
};

class Unattended {
 public:
  Unattended(const CommandLineOptions& options, DeploymentLog& log) : o_(options), log_(log) {}

  ExitCode run(const std::string& programPath) {
    // Empty functions are passed since there is no extraction window; unpackProgramFiles tests
    // both before calling them.
    unpacked_ = unpackProgramFiles(programPath, {}, {});
    const UnpackedPackage& unpacked = unpacked_;
    mapInPlace(unpacked, extractor_);
    // Noted before the failure is looked at, so that a half-filled extraction folder is removed as
    // well.
    folders_.extraction = unpacked.extractionFolder;
    if (unpacked.failed) return fatal("unpack", programPath, "Error: Data corrupt. (" + unpacked.problem + ")");
    note(log_, "unpack", programPath, "ok", unpacked.extracted ? "into " + unpacked.sourceFolder : "files beside the program");
    source_ = unpacked.sourceFolder;
    if (!controlFilesPresent(source_))
      return fatal("read-control-files", source_, "The files SETUP.IYZ and SETUP.IDX could not be found.");

    SetupFiles files;
    int32_t bytes = 0;
    std::string error = loadSetupFiles(extractor_, source_, files, bytes, {}, o_.language);
    // Handed to folders_ before the error checks, so the clean-up also covers a run whose control
    // files could not be read.
    folders_.temp = files.tempFolder;
    // A bad /LANG has to be told apart from other trouble with the control files, so it is tested
    // first: it ends in BadCommandLine, the other errors in FatalError.
    if (!files.languageSwitchError.empty()) return badSwitch(CommandLineError{"/LANG", error});
    if (!error.empty()) return fatal("read-control-files", source_, error);
    language_ = std::move(files.language);
    script_ = std::move(files.script);
    settings_ = readSetupSettings(script_);
    note(log_, "read-control-files", source_, "ok", settings_.General.Appname);

    if (std::optional<ExitCode> bad = choose()) return *bad;
    return install();
  }

 private:
  ExitCode fatal(std::string_view action, std::string_view target, std::string_view text) {
    note(log_, action, target, "failed", text);
    return ExitCode::FatalError;
  }

  ExitCode badSwitch(const CommandLineError& e) {
    note(log_, "check-command-line", e.switchName, "failed", e.message);
    return ExitCode::BadCommandLine;
  }

  // The wizard's choices from the switches and the script's defaults; an exit code when they
  // cannot be made.
  std::optional<ExitCode> choose() {
    if (std::optional<CommandLineError> e = checkAgainstPackage(o_, settings_)) return badSwitch(*e);
    // The progress window before the first change, so that a desktop it cannot open on leaves
    // nothing behind.
    if (o_.mode == SetupMode::Silent) windows_.emplace(language_);
    const bool customSupported = settings_.Files.CustomSupported;
    WizardValues& w = settings_.Wizard;
    // A switch that was not given leaves the script's default; /COMPANY= with nothing after it
    // does replace it with an empty text.
    if (o_.name) w.UserName = *o_.name;
    if (o_.company) w.Company = *o_.company;
    if (o_.group) w.StartMenuGroup = *o_.group;
    // Built before the destination is known, because expanding the folder already needs this
    // context; appFolder is assigned further down, once the final folder is settled.
    paths_ = PathVariableContext{w.DestinationFolder, w.UserName, w.Company, w.StartMenuGroup};

    // The destination: the switch or the script's default, its path variables filled in.
    std::string folder = o_.dir ? *o_.dir : w.DestinationFolder;
    VarChange(folder, Win32PathVariables(paths_));
    if (o_.dir) folder = fullPathOf(folder);
    while (folder.size() > 3 && folder.back() == '\\') folder.pop_back();
    if (folder.empty()) return fatal("choose-destination", folder, "The destination folder is empty.");
    const bool existed = destinationFolderExists(folder);
    // Has to be asked before the folder is created, while the missing folders can still be told
    // from those that were there. install() passes the list on as foldersMadeBefore.
    if (!existed) destinationFoldersMade_ = UndoJournal::missingFolders(folder);
    if (!existed && !createDestinationFolder(folder))
      return fatal("create-folder", folder, "The destination folder cannot be created (a bad name, a missing drive or no right to write there).");
    w.DestinationFolder = folder;
    paths_.appFolder = folder;
    note(log_, "choose-destination", folder, "ok", existed ? "exists" : "created");

    // The components, as the summary page chooses them.
    SetupTypeChoice t = chosenSetupType(o_);
    SetupType type = t == SetupTypeChoice::Custom    ? SetupType::Custom
                     : t == SetupTypeChoice::Minimal ? SetupType::Minimal
                                                     : SetupType::Typical;
    // One entry per component in script order. Without /COMPONENTS, whatever is not Unchecked is
    // chosen; with it, the required ones and those listed. Switch numbers start at 1 and i at 0,
    // hence i + 1 below. With three components of which only the first is required, /COMPONENTS=3
    // yields true, false, true.
    std::vector<bool> listChosen;
    for (size_t i = 0; i < settings_.components.items.size(); ++i) {
      const ComponentState state = settings_.components.items[i].state;
      bool chosen = state != ComponentState::Unchecked;
      if (o_.componentsGiven) {
        chosen = state == ComponentState::Required;
        for (int n : o_.components) chosen = chosen || static_cast<size_t>(n) == i + 1;
      }
      listChosen.push_back(chosen);
    }
    ComponentChoice choice = chooseComponents(script_, settings_.Files.Components, customSupported, type, listChosen);
    if (choice.SelComponents.empty())
      return fatal("choose-components", "", "No component is chosen, so there is nothing to install.");
    selComponents_ = std::move(choice.SelComponents);
    selSizes_ = std::move(choice.SelSizes);
    note(log_, "choose-components", joined(selComponents_), "ok",
         t == SetupTypeChoice::Custom ? "custom" : t == SetupTypeChoice::Minimal ? "minimal" : "typical");
    w.NeededSpace = neededSpace(selSizes_);
    const std::optional<uint64_t> free = destinationFreeSpace(folder);
    if (!freeSpaceSuffices(free, w.NeededSpace))
      return fatal("check-free-space", folder,
                   "Not enough free space: the chosen components need " + toDecimal(w.NeededSpace) + " bytes, the drive has " +
                       toDecimal(static_cast<int64_t>(free.value_or(0))) + " bytes free.");
    note(log_, "choose-user", w.UserName, "ok", w.Company);
    note(log_, "choose-start-menu-group", o_.noIcons ? "" : w.StartMenuGroup, "ok", o_.noIcons ? "no shortcuts" : "");
    return std::nullopt;
  }

  static std::string joined(const std::vector<std::string>& items) {
    std::string s;
    for (const std::string& i : items) s += (s.empty() ? "" : ",") + i;
    return s;
  }

  ExitCode install() {
    // Null in /VERYSILENT; the tests of forms below separate the two modes.
    Forms* forms = windows_ ? windows_->forms.get() : nullptr;
    if (forms) {
      TfMain& main = forms->main;
      main.TempFolder = folders_.temp;
      main.SourceFolder = source_;
      main.ConfirmClose = !o_.answersMessageBoxes();
    }
    ProgressState ownState;
    // With a window the progress form is itself the state, so the view, the installation and the
    // window work on one object; otherwise a local one serves.
    ProgressState& state = forms ? static_cast<ProgressState&>(forms->progress) : ownState;
    UnattendedView view(forms ? &forms->progress : nullptr, state, o_.answersMessageBoxes());

    InstallSetup setup;
    setup.tempFolder = folders_.temp;
    setup.sourceFolder = source_;
    setup.destinationFolder = settings_.Wizard.DestinationFolder;
    setup.windowsFolder = windowsFolder();
    setup.appname = settings_.General.Appname;
    setup.displayName = settings_.General.UninstallString;
    setup.appVersion = settings_.General.AppVersion;
    setup.publisher = settings_.General.Publisher;
    setup.finishProgram = settings_.Finish.ProgramFile;
    setup.selComponents = selComponents_;
    setup.selSizes = selSizes_;
    setup.noIcons = o_.noIcons;
    setup.allowDowngrade = o_.allowDowngrade;
    setup.rollback = settings_.General.Rollback;
    setup.foldersMadeBefore = destinationFoldersMade_;
    std::vector<std::string> registerFiles;
    // The forms have an extractor of their own, and the call in run() informed extractor_ alone.
    if (forms) mapInPlace(unpacked_, forms->extractor);
    InstallContext ctx(view, state, language_, forms ? forms->extractor : extractor_, setup, registerFiles);
    ctx.deployment = log_.isOpen() ? &log_ : nullptr;
    if (forms) {
      forms->progress.show();
      forms->progress.update();
    }
    PhaseOutcome outcome = runInstallation(ctx, Win32PathVariables(paths_));
    if (forms) forms->progress.hide();
    // Taken before the outcome is tested, because an aborted run also needs it to tell a cancelled
    // setup from a failed one.
    const ExitCode code = runExitCode(ctx, outcome);
    if (outcome == PhaseOutcome::Aborted) {
      note(log_, "install", setup.destinationFolder, code == ExitCode::Cancelled ? "cancelled" : "failed");
      return code;
    }
    note(log_, "install", setup.destinationFolder, "ok");
    // No program is launched and no readme opened: nobody is there to see them.
    const FinishSettings& f = settings_.Finish;
    // Takes its argument by value, so the settings keep their unexpanded text.
    auto expanded = [this](std::string text) {
      VarChange(text, Win32PathVariables(paths_));
      return text;
    };
    if (!f.ProgramFile.empty())
      log_.note("finish", "launch-program", expanded(f.ProgramFile), "skipped", "unattended");
    if (!f.ReadmeFile.empty()) log_.note("finish", "open-readme", expanded(f.ReadmeFile), "skipped", "unattended");
    if (f.ShowMsg && !f.ShowMsgT.empty())
      log_.note("finish", "show-closing-message", f.ShowMsgT, "skipped", "unattended");
    if (code != ExitCode::RestartRequired) return code;
    if (o_.noRestart) {
      log_.note("finish", "restart", "", "skipped", "/NORESTART: a file in use is replaced at the next restart");
      return ExitCode::RestartRequired;
    }
    TWinReboot reboot;
    // A refused restart is not treated as a failure: the installation is done, so the code stays
    // RestartRequired and the caller can restart later.
    if (reboot.Reboot(EWX_REBOOT)) {
      log_.note("finish", "restart", "", "ok", "a file in use is replaced at the restart");
      return ExitCode::RestartStarted;
    }
    log_.note("finish", "restart", "", "failed",
              "the system refused the restart; a file in use is replaced at the next one");
    return ExitCode::RestartRequired;
  }

  const CommandLineOptions& o_;
  DeploymentLog& log_;
  // Members are destroyed in reverse order, so the extractor and the windows declared after this
  // one are gone before its destructor removes the folders they work with. Keep it ahead of them.
  WorkFolders folders_;
  ArchiveExtractor extractor_;
  UnpackedPackage unpacked_;
  std::string source_;
  LanguageTable language_;
  SetupScript script_;
  SetupSettings settings_;
  PathVariableContext paths_;
  std::vector<std::string> selComponents_, selSizes_;
  std::vector<std::string> destinationFoldersMade_;  // outermost first
  std::optional<SilentWindows> windows_;
};

}  // namespace

ExitCode runUnattended(const CommandLineOptions& options, const std::string& programPath, DeploymentLog& log) {
  try {
    // The object is a temporary, so its clean-up of the work folders runs before this function
    // returns; after an exception it has already run when the handler writes its note.
    return Unattended(options, log).run(programPath);
  } catch (const std::exception& e) {
    note(log, "run", programPath, "failed", e.what());
    return ExitCode::FatalError;
  }
}

}  // namespace tw
