// The program entry of setup.exe.
#include <windows.h>
#include <objbase.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/dll_search.h"
#include "app/startup.h"
#include "app/unattended.h"
#include "controls/application.h"
#include "controls/form.h"
#include "forms/forms.h"
#include "install/deployment_log.h"
#include "install/exit_codes.h"
#include "util/console_win32.h"
#include "util/error.h"
#include "util/executable_path.h"
#include "util/file_io.h"
#include "util/single_instance_win32.h"
#include "util/text.h"

namespace {

constexpr char kLogPrefix[] = "Tidewright-Setup";
constexpr char kAnotherSetup[] =
    "Another setup is running on this computer. Please let it finish, then start this setup again.";

// Steps 4 to 13 of the start-up: the forms, the unpacking, the control files, the loop.
tw::ExitCode run(const std::string& programPath, const tw::CommandLineOptions& o, tw::DeploymentLog& log) {
  tw::Application& app = tw::Application::instance();
  auto forms = std::make_unique<tw::Forms>();
  forms->deployment = log.isOpen() ? &log : nullptr;
  forms->languageSwitch = o.language;
  forms->main.create();
  forms->tmp.create(app.handle());

  tw::unpackPackage(*forms, programPath);

  if (!tw::controlFilesPresent(forms->main.SourceFolder)) {
    tw::showMissingControlFiles();
    return tw::ExitCode::FatalError;
  }
  // The other forms follow the first page (Forms::make).
  forms->wizard.create(app.handle());
  forms->main.showMain();
  app.run();
  forms->main.hide();
  return forms->main.Exit;
}

// An error that ends the setup before it starts: logged, on the console, and in a box when a
// person runs the setup.
void reportStartError(const tw::CommandLineOptions& o, const std::string& text) {
  tw::writeToConsole(tw::ConsoleStream::Error, "Setup: " + text + "\r\n");
  if (!o.silent()) MessageBoxA(nullptr, text.c_str(), "Setup", MB_OK | MB_ICONERROR);
}

tw::ExitCode start(HINSTANCE instance, const tw::CommandLineOptions& o, const tw::ParsedCommandLine& parsed,
                   tw::DeploymentLog& log) {
  const std::string programPath = tw::executablePath();
  log.note("setup", "start", programPath, "ok", GetCommandLineA());
  if (parsed.error) {
    log.note("setup", "check-command-line", parsed.error->switchName, "failed", parsed.error->message);
    reportStartError(o, parsed.error->message);
    return tw::ExitCode::BadCommandLine;
  }
  // One setup at a time, from here to the end: two would write the same folders and entries.
  tw::SingleInstance only;
  if (!only.acquired()) {
    log.note("setup", "check-single-instance", tw::kSetupMutexName, "failed", kAnotherSetup);
    reportStartError(o, kAnotherSetup);
    return tw::ExitCode::AnotherSetupRunning;
  }
  if (o.silent()) return tw::runUnattended(o, programPath, log);

  tw::Application& app = tw::Application::instance();
  app.initialize(instance, "Setup");
  tw::registerControlClasses(instance);
  return run(programPath, o, log);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  tw::restrictDllSearch();
  if (__argc > 1 && std::strcmp(__argv[1], "/quit") == 0) return 0;

  const tw::ParsedCommandLine parsed = tw::parseCommandLine(std::vector<std::string>(__argv + 1, __argv + __argc));
  const tw::CommandLineOptions& o = parsed.options;
  if (o.help) {
    const std::string text = tw::commandLineHelpText();
    tw::writeToConsole(tw::ConsoleStream::Output, text);
    if (o.mode != tw::SetupMode::VerySilent) MessageBoxA(nullptr, text.c_str(), "Setup", MB_OK | MB_ICONINFORMATION);
    return tw::exitCodeValue(tw::ExitCode::Installed);
  }

  // The log: where /LOG says, and always in a silent run, which has no other way to tell.
  tw::DeploymentLog log;
  if (o.logFile || o.silent()) {
    try {
      // /LOG is the administrator's own choice, opened as named; the default name in the
      // shared temporary folder is only ever a new file.
      if (o.logFile)
        log.open(tw::fullPathOf(*o.logFile));
      else
        log.openDefault(tw::workTempFolder(), kLogPrefix, tw::systemUtcMilliseconds());
    } catch (const tw::Error& e) {
      if (o.logFile) {
        reportStartError(o, std::string("/LOG: the log cannot be written (") + e.what() + ")");
        return tw::exitCodeValue(tw::ExitCode::BadCommandLine);
      }
      // Without a log of its own choosing the silent run still installs; only its record is lost.
    }
  }

  tw::ExitCode code = tw::ExitCode::FatalError;
  HRESULT hr = CoInitialize(nullptr);
  if (FAILED(hr)) {
    std::string text = "CoInitialize failed (0x" + tw::asciiLower(tw::toHex(static_cast<uint32_t>(hr), 8)) + ")";
    log.note("setup", "start", "COM", "failed", text);
    reportStartError(o, text);
  } else {
    try {
      code = start(instance, o, parsed, log);
    } catch (const std::exception& e) {
      log.note("setup", "run", "", "failed", e.what());
      if (!o.silent()) tw::reportUnexpectedError(e.what());
    }
    CoUninitialize();
  }
  log.note("setup", "exit", tw::exitCodeName(code), tw::toDecimal(tw::exitCodeValue(code)));
  try {
    log.close();
  } catch (const tw::Error&) {
  }
  return tw::exitCodeValue(code);
}
