// The registration phase: DllRegisterServer of every file in RegisterFiles.
#include "install/install_phases.h"
#include "util/self_registration_win32.h"

namespace tw {

void runRegistrationPhase(InstallContext& ctx) {
  for (const std::string& path : ctx.registerFiles) {
    // A confirmed cancel leaves the rest unregistered; the driver asks again before finalizing.
    if (cancelCheck(ctx) == CancelAnswer::Abort) return;
    ctx.view.setDetail(path);
    ctx.view.update();
    // A file that does not load, or has no DllRegisterServer, failed to register as much as
    // one whose DllRegisterServer refused: each is named.
    if (win32::registerComponent(path).result != win32::RegistrationResult::Registered)
      ask(ctx, RunMessageId::RegistrationFailed, path);
    ctx.view.processMessages();
  }
}

}  // namespace tw
