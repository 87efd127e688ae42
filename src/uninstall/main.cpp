// The program entry of unmarlowen.exe, the uninstaller: started as the product's entry in the
// list of installed programs gives it, unmarlowen.exe "<destination>\uninstall.uni".
#include <windows.h>
#include <commctrl.h>

#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "app/dll_search.h"
#include "controls/application.h"
#include "controls/form.h"
#include "controls/new_gauge.h"
#include "controls/system_library.h"
#include "install/uninstall_log_lines.h"
#include "script/language_lines.h"
#include "script/language_table.h"
#include "uninstall/removal.h"
#include "uninstall/uninstall_forms.h"
#include "uninstall/uninstall_log_reader.h"
#include "util/console_win32.h"
#include "util/file_io.h"
#include "util/text.h"

namespace tw {
namespace {

// Exit codes, as Windows Installer uses them, so deployment tools read them as they expect.
constexpr int kExitRemoved = 0;
// Returned when the user declines one of the questions; removeInstallation has not been called at
// any of those points.
constexpr int kExitCancelled = 1602;
// Also the starting value in WinMain, so a run that ends in an exception reports it.
constexpr int kExitFatal = 1603;
constexpr int kExitBadCommandLine = 1639;
constexpr int kExitRestartNeeded = 3010;

constexpr char kUsage[] =
    "unmarlowen.exe [/S | /VERYSILENT | /SILENT] \"LOG\"\r\n\r\n"
    "Removes the product that the uninstall log LOG (uninstall.uni in its installation folder) "
    "records.\r\n\r\n"
    "/S, /VERYSILENT\tno window at all and no question\r\n"
    "/SILENT\tthe progress window only, no question\r\n"
    "/?\tthis text\r\n\r\n"
    "Exit codes: 0 removed, 1602 cancelled, 1603 a fatal error (the log missing, not understood "
    "or changed since installation), 1639 a wrong command line, 3010 removed but a restart "
    "completes the removal.";

enum class Mode { Interactive, ProgressOnly, Quiet };

// The parsed command line. A non-empty error means it was refused, but help is looked at first and
// wins over it.
struct Options {
  Mode mode = Mode::Interactive;
  bool help = false;
  std::string logPath;
  std::string error;
};

// Switches and the log path may come in any order. The scan goes on after a mistake, so a later /S
// still silences the message about it, and of several mistakes the last one is reported.
Options parseOptions(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const std::string lower = asciiLower(a);
    // /VERYSILENT as the setup spells it, so one deployment script serves both programs.
    if (lower == "/s" || lower == "/verysilent") {
      o.mode = Mode::Quiet;
    } else if (lower == "/silent") {
      // Quiet wins whatever the order: "/S /SILENT" and "/SILENT /S" both end as Quiet.
      if (o.mode != Mode::Quiet) o.mode = Mode::ProgressOnly;
    } else if (lower == "/?" || lower == "/h" || lower == "/help") {
      o.help = true;
    } else if (!a.empty() && a[0] == '/') {
      // A leading slash makes an argument a switch, so a log path written with one is refused
      // here.
      o.error = "Unknown switch " + a + ".";
    } else if (!o.logPath.empty()) {
      o.error = "More than one uninstall log given: " + o.logPath + " and " + a + ".";
    } else {
      o.logPath = a;
    }
  }
  // Runs last so that it cannot replace a more exact message; a request for help needs no log.
  if (o.error.empty() && !o.help && o.logPath.empty()) o.error = "No uninstall log given.";
  return o;
}

// The uninstaller's texts: from the language table the setup ran with (beside the log), each
// line the table lacks or leaves empty in its English form.
class UninstallerTexts {
 public:
  // The file at that name itself, never one a link there leads to.
  void load(const std::string& logPath) {
    loaded_ = LoadLanguageTable(languageFileFor(logPath), table_, OpenMode::ReadOwn) == kLanguageLoaded;
  }
  void setAppname(const std::string& appname) { appname_ = appname; }

  std::string text(int line, std::string_view err = {}) const {
    std::string t;
    if (loaded_ && line <= table_.fileLineCount()) t = table_.text(line);
    if (t.empty()) {
      const char* english = englishLanguageText(line);
      t = english ? english : "";
    }
    return replaceAll(replaceAll(t, "%APPNAME%", appname_), "%err%", err);
  }

 private:
  LanguageTable table_;
  bool loaded_ = false;
  std::string appname_;
};

class Uninstaller {
 public:
  explicit Uninstaller(const Options& options) : options_(options), app_(Application::instance()) {}

  int run() {
    if (options_.help) {
      writeToConsole(ConsoleStream::Output, std::string(kUsage) + "\r\n");
      tell("Uninstall", kUsage, MB_ICONINFORMATION, true);
      return kExitRemoved;
    }
    if (!options_.error.empty()) {
      // Shown only to a person at the wizard; a deployment tool reads the exit code and the console.
      writeToConsole(ConsoleStream::Error, "unmarlowen: " + options_.error + "\r\n");
      tell("Uninstall", options_.error + "\r\n\r\n" + kUsage, MB_ICONERROR);
      return kExitBadCommandLine;
    }
    logPath_ = fullPathOf(options_.logPath);
    std::string bytes;
    try {
      bytes = readWholeFile(logPath_);
    } catch (const std::exception& e) {
      tell("Uninstall", "The uninstall log \"" + logPath_ + "\" cannot be read: " + e.what() +
                            "\r\n\r\nNothing was removed.", MB_ICONERROR);
      return kExitFatal;
    }
    LogReadResult read = readUninstallLog(bytes);
    if (read.status != LogReadStatus::Read) {
      std::string why = read.status == LogReadStatus::Empty
                            ? "it is empty"
                            : "its first line is \"" + read.firstLine + "\", not \"" + kUninstallLogVersion + "\"";
      tell("Uninstall", "\"" + logPath_ + "\" is not an uninstall log this uninstaller understands (" + why +
                            ").\r\n\r\nNothing was removed.", MB_ICONERROR);
      return kExitFatal;
    }
    log_ = read.contents;
    texts_.load(logPath_);
    appname_ = log_.header.appname.empty() ? std::string("the product") : log_.header.appname;
    texts_.setAppname(appname_);
    caption_ = log_.header.appname.empty() ? std::string("Uninstall") : texts_.text(141);
    SetWindowTextA(app_.handle(), caption_.c_str());

    if (options_.mode == Mode::Interactive &&
        app_.messageBox(texts_.text(142), caption_,
                        MB_YESNO | MB_ICONQUESTION) != IDYES)
      return kExitCancelled;

    LogTrust trust = checkLogTrust(log_.header.appname, bytes);
    if (trust != LogTrust::Verified) {
      if (options_.mode != Mode::Interactive) return kExitFatal;
      if (!confirmUntrusted(trust)) return kExitCancelled;
    }

    if (options_.mode != Mode::Quiet) {
      progress_.create(app_.handle());
      progress_.setCaption(caption_);
      progress_.setStatus(texts_.text(143));
      progress_.show();
      progress_.update();
    }
    if (!log_.header.runBeforeUninstall.empty()) {
      int stop = runBeforeUninstall();
      if (stop) return stop;
    }
    RemovalReport report;
    if (options_.mode == Mode::Quiet) {
      QuietView quiet;
      report = removeInstallation(logPath_, log_, quiet);
    } else {
      report = removeInstallation(logPath_, log_, progress_);
      progress_.hide();
    }
    const int code = !report.failures.empty() ? kExitFatal : report.restartNeeded() ? kExitRestartNeeded : kExitRemoved;
    if (options_.mode == Mode::Interactive) showClosingMessage(report);
    return code;
  }

 private:
  // Lets removeInstallation run the same way without a window: its progress calls arrive here and
  // do nothing.
  class QuietView : public RemovalView {
   public:
    void setDetail(const std::string&) override {}
    void setGauge(int, int) override {}
    void processMessages() override {}
  };

  // A message of its own box; none with /S, and none with /SILENT unless it answers a request
  // for help or a mistaken command line.
  void tell(const std::string& caption, const std::string& text, UINT icon, bool always = false) {
    if (options_.mode == Mode::Quiet) return;
    if (options_.mode == Mode::ProgressOnly && !always) return;
    app_.messageBox(text, caption, MB_OK | icon);
  }

  // Shows the user what the log would do before anything is done. Every answer other than Yes,
  // closing the window included, counts as a refusal.
  bool confirmUntrusted(LogTrust trust) {
    std::string headline =
        trust == LogTrust::Changed
            ? "The uninstall log \"" + logPath_ + "\" has been changed since " + appname_ +
                  " was installed: it is not the log the setup recorded, so none of its lines can be trusted."
            : "The uninstall log \"" + logPath_ + "\" cannot be checked: the list of installed programs holds no "
              "fingerprint of it for " + appname_ + ", so none of its lines can be trusted.";
    headline += " Remove everything these lines name anyway?";
    std::string lines;
    if (!log_.header.runBeforeUninstall.empty())
      lines += "line 3 (run before removing): " + log_.header.runBeforeUninstall + "\r\n";
    for (const LogEntry& e : log_.body) lines += "line " + toDecimal(e.line) + ": " + e.text + "\r\n";
    return reportForm().showReport(caption_, headline, lines, TfUnReport::Buttons::YesNo, TfUnReport::Icon::Warning) == IDYES;
  }

  // Runs line 3 and waits for its end; 0 to go on, else the exit code to stop with.
  int runBeforeUninstall() {
    std::string command = log_.header.runBeforeUninstall;
    // A program path with blanks, unquoted, would be searched piece by piece ("C:\Program.exe"
    // first): a line naming an existing file is the file.
    if (command.front() != '"' && fileExists(command)) command = "\"" + command + "\"";
    if (options_.mode != Mode::Quiet) progress_.setDetail(texts_.text(162, log_.header.runBeforeUninstall));
    std::string folder = logPath_.substr(0, logPath_.find_last_of('\\') + 1);
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    std::vector<char> line(command.begin(), command.end());
    line.push_back('\0');
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        folderExists(folder) ? folder.c_str() : nullptr, &si, &pi)) {
      DWORD error = GetLastError();
      if (options_.mode != Mode::Interactive) return kExitFatal;
      std::string text = "The program to run before removing " + appname_ + " could not be started:\r\n\r\n" +
                         log_.header.runBeforeUninstall + "\r\n(error " + toDecimal(error) +
                         ")\r\n\r\nDo you want to go on with the removal?";
      return app_.messageBox(text, caption_, MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) == IDYES ? 0 : kExitCancelled;
    }
    CloseHandle(pi.hThread);
    while (MsgWaitForMultipleObjects(1, &pi.hProcess, FALSE, INFINITE, QS_ALLINPUT) == WAIT_OBJECT_0 + 1)
      app_.processPendingMessages();
    CloseHandle(pi.hProcess);
    return 0;
  }

  TfUnReport& reportForm() {
    if (!report_.handle()) report_.create(app_.handle());
    report_.setButtonTexts(texts_.text(159), texts_.text(160), texts_.text(161));
    return report_;
  }

  static void section(std::string& out, const std::string& title, const std::vector<std::string>& items) {
    if (items.empty()) return;
    out += "\r\n";
    out += title;
    out += "\r\n";
    for (const std::string& item : items) out += "    " + item + "\r\n";
  }

  void showClosingMessage(const RemovalReport& r) {
    std::string headline;
    TfUnReport::Icon icon = TfUnReport::Icon::Information;
    if (!r.failures.empty()) {
      headline = texts_.text(147);
      icon = TfUnReport::Icon::Error;
    } else {
      headline = texts_.text(144);
      if (r.restartNeeded()) headline += " " + texts_.text(145);
      if (!r.keptFolders.empty() || !r.keptKeys.empty()) headline += " " + texts_.text(146);
    }
    std::string details;
    for (auto [line, n] : {std::pair{148, r.filesRemoved}, {149, r.valuesRemoved}, {150, r.keysRemoved}, {151, r.foldersRemoved}})
      details += texts_.text(line, toDecimal(n)) + "\r\n";
    if (r.logRemoved) details += texts_.text(152) + "\r\n";
    if (r.registrationRemoved) details += texts_.text(153) + "\r\n";
    section(details, texts_.text(154), r.atRestart);
    section(details, texts_.text(155), r.keptFolders);
    section(details, texts_.text(156), r.keptKeys);
    section(details, texts_.text(157), r.skippedLines);
    section(details, texts_.text(158), r.failures);
    reportForm().showReport(caption_, headline, details, TfUnReport::Buttons::Ok, icon);
  }

  const Options options_;
  Application& app_;
  std::string logPath_;
  UninstallLogContents log_;
  std::string appname_;
  std::string caption_;
  UninstallerTexts texts_;
  TfUnProgress progress_;
  TfUnReport report_;
};

// Must run after restrictDllSearch and before the first window that uses one of these classes is
// created.
void registerUninstallerClasses(HINSTANCE instance) {
  // The common controls load after the DLL search was restricted, with what they import taken
  // from the system folder first (as the setup does).
  for (const char* name : {"msimg32.dll", "uxtheme.dll"}) loadSystemLibrary(name);
  // The module is not freed, because its window classes are needed as long as the program runs.
  if (HMODULE comctl = LoadLibraryA("comctl32.dll")) {
    using InitFn = BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*);
    // The function is looked up at run time, and its absence merely skips the call. The step
    // through void* avoids compiler warnings about casting between unlike function types.
    auto init = reinterpret_cast<InitFn>(reinterpret_cast<void*>(GetProcAddress(comctl, "InitCommonControlsEx")));
    INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_STANDARD_CLASSES};
    if (init) init(&icc);
  }
  registerNewGaugeClass(instance);
}

}  // namespace
}  // namespace tw

// The DLL search is restricted before anything else, so that libraries loaded later fall under it.
// The arguments come from __argc and __argv, where the C runtime has already split the line and
// removed the quotes around the log path.
int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  tw::restrictDllSearch();
  tw::Options options = tw::parseOptions(__argc, __argv);
  tw::Application& app = tw::Application::instance();
  app.initialize(instance, "Uninstall");
  // Replaced only when run() returns, so an exception leaves the fatal code standing.
  int code = tw::kExitFatal;
  try {
    tw::registerUninstallerClasses(instance);
    code = tw::Uninstaller(options).run();
  } catch (const std::exception& e) {
    // In Quiet mode the exit code alone tells of the exception.
    if (options.mode != tw::Mode::Quiet) tw::reportUnexpectedError(e.what());
  }
  return code;
}
