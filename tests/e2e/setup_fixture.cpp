#include "setup_fixture.h"

#include "forms/control_ids.h"
#include "util/file_io.h"

namespace tw::test {

void SetupFixture::SetUp() {
  tmp = work / "tmp\\";
  pkg = work / "pkg\\";
  createFolder(tmp);
  createFolder(pkg);
}

std::unique_ptr<SetupProcess> SetupFixture::start(const std::string& exe, const std::vector<std::string>& args) {
  return std::make_unique<SetupProcess>(exe, args, tmp);
}

HWND SetupFixture::waitMain(SetupProcess& p) {
  DWORD pid = p.pid();
  return waitFor(
      [pid]() -> HWND {
        for (HWND w : topLevelWindows(pid, false)) {
          if (findControl(w, IDC_MAIN_LBL)) return w;
        }
        return nullptr;
      },
      kStartTimeout);
}

HWND SetupFixture::waitWizard(SetupProcess& p) {
  DWORD pid = p.pid();
  return waitFor([pid]() { return findWindowWithControl(pid, IDC_WIZARD_BTNNEXT); }, kStartTimeout);
}

std::vector<std::string> SetupFixture::tmpEntries() const {
  std::vector<std::string> names;
  for (const FolderEntry& e : listFolder(tmp)) names.push_back(e.name);
  return names;
}

std::vector<std::string> SetupFixture::tmpEntriesStartingWith(const std::string& prefix) const {
  std::vector<std::string> names;
  for (const std::string& n : tmpEntries()) {
    if (n.compare(0, prefix.size(), prefix) == 0) names.push_back(n);
  }
  return names;
}

std::string SetupFixture::save(const RgbImage& image, const std::string& name) const {
  std::string folder = hostPath(TW_SCREENSHOT_DIR) + "\\";
  createFolderChain(folder);
  std::string path = folder + scaledShotName(name);
  writePng(path, image);
  return path;
}

std::string script(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += l + "\r\n";
  return s;
}

}  // namespace tw::test
