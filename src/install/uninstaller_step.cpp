// The uninstaller step: the uninstaller from the setup archive into the Windows folder, with
// its build number in the registry, unless an installed one of this build or later is kept.
#include <windows.h>

#include <exception>
#include <string>

#include "install/install_phases.h"
#include "install/run_undo.h"
#include "util/file_io.h"
#include "util/registry_win32.h"
#include "util/text.h"

namespace tw {

namespace {

constexpr char kUninstallerEntry[] = "unmtw32.ex_";
constexpr char kUninstallerName[] = "unmarlowen.exe";
constexpr char kBuildKey[] = "software\\Marlowen\\Unmarlowen";
constexpr int kBuild = 501;
// A raised error inside an extraction has no code of its own; it counts as damaged data.
constexpr int kRaisedExtractionError = 10;

// Digits only, and their number at least kBuild ("0777" is 777).
bool isBuildOrLater(const std::string& value) {
  if (value.empty()) return false;
  size_t first = 0;
  for (char c : value) {
    if (c < '0' || c > '9') return false;
  }
  while (first + 1 < value.size() && value[first] == '0') ++first;
  std::string digits = value.substr(first);
  return digits.size() > 3 || std::stoi(digits) >= kBuild;
}

}  // namespace

void runUninstallerStep(InstallContext& ctx) {
  const InstallSetup& setup = ctx.setup;
  const std::string extracted = setup.tempFolder + kUninstallerEntry;
  int code;
  try {
    code = static_cast<int>(ctx.extractor.ExtractArchiveEntry(
        setup.sourceFolder + "Setup.idx", setup.sourceFolder, kUninstallerEntry, setup.tempFolder + "_mtw.tmp",
        extracted, false, ctx.state.CurFileBytes, [&ctx] { ctx.view.processMessages(); }));
  } catch (const std::exception&) {
    code = kRaisedExtractionError;
  }
  ctx.state.CurFileBytes = 0;
  if (code != 1) ask(ctx, RunMessageId::UninstallerMissing, "13" + toDecimal(code));

  std::string build = win32::readRegistryString(HKEY_LOCAL_MACHINE, "software\\marlowen\\unmarlowen", "build").value_or("");
  const std::string installed = setup.windowsFolder + kUninstallerName;
  if (isBuildOrLater(build) && fileExists(installed)) {
    if (ctx.recording()) record(ctx, "copy", installed, "skipped", "build " + build + " is installed");
    return;
  }

  ctx.view.setStatus(ctx.text(17));
  HKEY key;
  const std::string value = toDecimal(kBuild);
  const std::vector<std::string> missing =
      ctx.journal.enabled() ? missingRegistryKeys(HKEY_LOCAL_MACHINE, kBuildKey) : std::vector<std::string>();
  LONG rc = RegCreateKeyExA(HKEY_LOCAL_MACHINE, kBuildKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
  if (rc == ERROR_SUCCESS) {
    // The keys first: the rollback takes the value away before the keys it was in.
    noteKeysMade(ctx, HKEY_LOCAL_MACHINE, missing);
    noteValueChanging(ctx, HKEY_LOCAL_MACHINE, kBuildKey, "Build");
    rc = RegSetValueExA(key, "Build", 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                        static_cast<DWORD>(value.size() + 1));
    RegCloseKey(key);
  }
  if (ctx.recording())
    record(ctx, "set-value", std::string("HKEY_LOCAL_MACHINE\\") + kBuildKey + "\\Build", rc == ERROR_SUCCESS ? "ok" : "failed",
           rc == ERROR_SUCCESS ? "REG_SZ " + value : win32::systemErrorText(static_cast<DWORD>(rc)));
  // An uninstaller there comes back if the run is undone.
  setAsideBeforeReplacing(ctx, installed);
  const bool copied = CopyFileA(extracted.c_str(), installed.c_str(), FALSE) != 0;
  const DWORD copyError = copied ? 0 : GetLastError();
  if (!copied && !pathExists(installed)) ctx.journal.putBack(installed);
  if (ctx.recording())
    record(ctx, "copy", installed, copied ? "ok" : "failed",
           copied ? "from " + extracted : win32::systemErrorText(copyError) + "; from " + extracted);
}

}  // namespace tw
