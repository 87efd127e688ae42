#include "forms/select_folder_form.h"

#include <memory>

#include "forms/control_ids.h"
#include "forms/forms.h"
#include "util/file_io.h"

namespace tw {

namespace {

constexpr int kTreeIndent = 19;  // at 96 DPI
constexpr UINT kSearchDone = WM_APP + 1;

bool isNetworkPath(const std::string& path) {
  if (path.size() < 2 || path[1] != ':') return false;
  const char root[] = {path[0], ':', '\\', '\0'};
  return GetDriveTypeA(root) == DRIVE_REMOTE;
}

bool isUncPath(const std::string& path) { return path.size() >= 2 && path[0] == '\\' && path[1] == '\\'; }

}  // namespace

// The nearest existing folder of a path on a network drive, found on a thread of its own. The
// thread shares nothing with the dialog: it owns its job until it hands it over with the
// message, and a job that comes back after its opening ended is dropped. (A Win32 thread, so
// the program links no thread library for it.)
struct TfSelectFolder::Search {
  HWND window = nullptr;
  unsigned id = 0;
  std::string path;
  std::string found;
};

namespace {

DWORD WINAPI searchThread(void* parameter) {
  std::unique_ptr<TfSelectFolder::Search> job(static_cast<TfSelectFolder::Search*>(parameter));
  try {
    job->found = nearestExistingFolder(job->path);
  } catch (...) {
    job->found.clear();  // nothing found: nothing is selected
  }
  if (PostMessageA(job->window, kSearchDone, job->id, reinterpret_cast<LPARAM>(job.get()))) job.release();
  return 0;
}

}  // namespace

void TfSelectFolder::create(HWND owner) { Form::create(IDD_SELECT_FOLDER, owner); }

void TfSelectFolder::formCreate() {
  lbDir.attach(item(IDC_SELDIR_LBDIR), scaled(kTreeIndent));
  lbDir.onChange = [this] { lbDirNChange(); };
}

void TfSelectFolder::FormShow() {
  // A fresh look at the drives each time: disks change, and the destination page may have
  // made folders since the last opening.
  lbDir.refresh();
  pendingSearch_ = 0;
  if (isNetworkPath(FolderPath)) {
    startSearch();
  } else if (!isUncPath(FolderPath)) {
    // (The tree holds drives, so a \\server\share path has no node to select.)
    selectNearestExisting(nearestExistingFolder(FolderPath));
  }
  // The edit shows the whole proposal even when only a parent of it exists.
  setItemText(IDC_SELDIR_EDIR, FolderPath);
}

void TfSelectFolder::selectNearestExisting(const std::string& folder) {
  if (!folder.empty()) lbDir.selectPath(folder);
}

void TfSelectFolder::startSearch() {
  auto job = std::make_unique<Search>();
  job->window = handle();
  job->id = ++searches_;
  job->path = FolderPath;
  if (HANDLE thread = CreateThread(nullptr, 0, searchThread, job.get(), 0, nullptr)) {
    job.release();
    CloseHandle(thread);
    pendingSearch_ = searches_;
  } else {
    selectNearestExisting(nearestExistingFolder(FolderPath));
  }
}

void TfSelectFolder::searchDone(Search* result) {
  std::unique_ptr<Search> job(result);
  if (job->id != pendingSearch_ || !inModalLoop()) return;
  pendingSearch_ = 0;
  // What the user chose meanwhile, by a click or by typing, stays.
  if (!lbDir.selectedPath().empty() || itemText(IDC_SELDIR_EDIR) != FolderPath) return;
  selectNearestExisting(job->found);
  setItemText(IDC_SELDIR_EDIR, FolderPath);
}

void TfSelectFolder::lbDirNChange() {
  std::string path = lbDir.selectedPath();
  if (!path.empty() && path.back() != '\\') path += '\\';
  path += forms_.main.settings().Files.ShortFolderName;
  if (!path.empty() && path.back() == '\\') path.pop_back();
  setItemText(IDC_SELDIR_EDIR, path);
}

void TfSelectFolder::btnOkClick() {
  std::string text = itemText(IDC_SELDIR_EDIR);
  if (!text.empty() && text.back() == '\\') text.pop_back();
  FolderPath = text;
  closeModal(IDOK);
}

void TfSelectFolder::btnCancelClick() { closeModal(IDCANCEL); }

void TfSelectFolder::command(int id, int, HWND) {
  if (id == IDC_SELDIR_BTNOK) btnOkClick();
  if (id == IDC_SELDIR_BTNCANCEL) btnCancelClick();
}

bool TfSelectFolder::handleMessage(UINT msg, WPARAM wParam, LPARAM lParam, INT_PTR& result) {
  // Neither button is the default or the cancel button: Enter (IDOK) and Escape (IDCANCEL
  // from no control) do not close the dialog. The close box still does, as Cancel.
  if (msg == WM_COMMAND && lParam == 0 && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
    result = TRUE;
    return true;
  }
  if (msg == WM_SHOWWINDOW && wParam) {
    FormShow();
    return false;
  }
  if (msg == kSearchDone) {
    searchDone(reinterpret_cast<Search*>(lParam));
    result = TRUE;
    return true;
  }
  if (msg == WM_NOTIFY) {
    LRESULT answer = 0;
    if (lbDir.notify(*reinterpret_cast<NMHDR*>(lParam), answer)) {
      SetWindowLongPtrA(handle(), DWLP_MSGRESULT, answer);
      result = TRUE;
      return true;
    }
  }
  return false;
}

}  // namespace tw
