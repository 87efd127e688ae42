// The registration phase: DllRegisterServer of every file in RegisterFiles.
#include "install/install_phases.h"
#include "util/registry_win32.h"
#include "util/self_registration_win32.h"
#include "util/text.h"

namespace tw {

namespace {

std::string whyNotRegistered(const win32::Registration& r) {
  switch (r.result) {
    case win32::RegistrationResult::Registered: break;
    case win32::RegistrationResult::NotLoaded:
      return r.systemError ? "the file does not load: " + win32::systemErrorText(r.systemError)
                           : std::string("the file does not load");
    case win32::RegistrationResult::NoEntry: return "the file has no DllRegisterServer";
    case win32::RegistrationResult::Failed:
      return "DllRegisterServer returned 0x" + toHex(static_cast<uint32_t>(r.code), 8);
  }
  return {};
}

}  // namespace

void runRegistrationPhase(InstallContext& ctx) {
  for (const std::string& path : ctx.registerFiles) {
    // A confirmed cancel leaves the rest unregistered; the driver asks again before finalizing.
    if (cancelCheck(ctx) == CancelAnswer::Abort) return;
    ctx.view.setDetail(path);
    ctx.view.update();
    // A file that does not load, or has no DllRegisterServer, failed to register as much as
    // one whose DllRegisterServer refused: each is named.
    const win32::Registration r = win32::registerComponent(path);
    const bool registered = r.result == win32::RegistrationResult::Registered;
    if (registered) ctx.journal.registered(path);
    if (ctx.recording()) record(ctx, "register", path, registered ? "ok" : "failed", whyNotRegistered(r));
    if (!registered) ask(ctx, RunMessageId::RegistrationFailed, path);
    ctx.view.processMessages();
  }
}

}  // namespace tw
