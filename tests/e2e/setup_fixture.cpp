/*
 * Gives a test its own work folder and drives setup processes started against it. SetUp makes the
 * two subfolders, start hands the temporary one to the process, and the wait functions look
 * through that process's windows by control id until the wanted one turns up or kStartTimeout runs
 * out. The tmpEntries functions then show what lies in the temporary folder.
 */
#include "setup_fixture.h"

#include "forms/control_ids.h"
#include "util/file_io.h"

namespace tw::test {

void SetupFixture::SetUp() {
  // The trailing backslash is part of both paths, so a file name can be appended directly.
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

bool SetupFixture::waitForms(SetupProcess& p) {
  DWORD pid = p.pid();
  // A control only each form and each page of the wizard has.
  const int markers[] = {IDC_WIZARD_BTNNEXT,  IDC_LICENSE_LABEL23, IDC_README_LABEL22, IDC_USERINFO_LABEL20,
                         IDC_DEST_LABEL19,    IDC_TYPE_LABEL28,    IDC_CUSTOM_LABEL34, IDC_SM_LABEL39,
                         IDC_SUMMARY_LABEL41, IDC_COMPLETE_LABEL46, IDC_ABOUT_LVER,    IDC_CLOSE_BTNYES,
                         IDC_EXISTS_BTNSKIPALL, IDC_PROGRESS_BTNCNC, IDC_SELDIR_LBDIR};
  HWND found = waitFor(
      [&]() -> HWND {
        std::vector<HWND> tops = topLevelWindows(pid, false);
        HWND last = nullptr;
        for (int id : markers) {
          // Cleared for each marker, so that a window found for an earlier one cannot stand in for
          // a missing one. With 14 of the 15 markers found the poll still yields null, and the
          // next starts from the first marker on a new window list.
          last = nullptr;
          for (HWND w : tops) {
            if (findControl(w, id)) last = w;
          }
          if (!last) return nullptr;
        }
        return last;
      },
      kStartTimeout);
  return found != nullptr;
}

std::vector<std::string> SetupFixture::tmpEntries() const {
  std::vector<std::string> names;
  for (const FolderEntry& e : listFolder(tmp)) names.push_back(e.name);
  return names;
}

std::vector<std::string> SetupFixture::tmpEntriesStartingWith(const std::string& prefix) const {
  std::vector<std::string> names;
  for (const std::string& n : tmpEntries()) {
    // A name shorter than the prefix does not match; one equal to it does.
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
