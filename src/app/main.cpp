// The program entry of setup.exe.
#include <windows.h>
#include <objbase.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "app/dll_search.h"
#include "app/startup.h"
#include "controls/application.h"
#include "controls/form.h"
#include "forms/forms.h"
#include "util/text.h"

namespace {

// Steps 4 to 13 of the start-up: the forms, the unpacking, the control files, the loop.
void run(HINSTANCE instance) {
  tw::Application& app = tw::Application::instance();
  auto forms = std::make_unique<tw::Forms>();
  forms->main.create();
  forms->tmp.create(app.handle());

  char path[MAX_PATH + 1];
  DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
  std::string programPath(path, n > MAX_PATH ? 0 : n);
  tw::unpackPackage(*forms, programPath);

  if (!tw::controlFilesPresent(forms->main.SourceFolder)) {
    tw::showMissingControlFiles();
    return;
  }
  HWND owner = app.handle();
  forms->about.create(owner);
  forms->wizard.create(owner);
  forms->progress.create(owner);
  forms->selectFolder.create(owner);
  forms->close.create(owner);
  forms->exists.create(owner);
  forms->main.showMain();
  app.run();
  forms->main.hide();
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  tw::restrictDllSearch();
  if (__argc > 1 && std::strcmp(__argv[1], "/quit") == 0) return 0;

  tw::Application& app = tw::Application::instance();
  app.initialize(instance, "Setup");
  HRESULT hr = CoInitialize(nullptr);
  if (FAILED(hr)) {
    std::string text = "CoInitialize failed (0x" + tw::asciiLower(tw::toHex(static_cast<uint32_t>(hr), 8)) + ")";
    MessageBoxA(app.handle(), text.c_str(), app.title().c_str(), MB_OK | MB_ICONSTOP);
    return 1;
  }
  try {
    tw::registerControlClasses(instance);
    run(instance);
  } catch (const std::exception& e) {
    tw::reportUnexpectedError(e.what());
  }
  CoUninitialize();
  return 0;
}

