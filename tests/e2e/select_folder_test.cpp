// The folder selection dialog through the real windows, opened from the destination page's
// browse button: the nearest existing folder selected, a drive or path with nothing to select,
// a click on a drive root and on a folder, OK and Cancel, the keys that do not close it, and a
// network drive. The group's prefix has a drive on a folder
// (TW_FOLDER_DRIVE) and a network drive (TW_NETWORK_DRIVE), as its group in
// tests/e2e/CMakeLists.txt sets them up.
#include <gtest/gtest.h>

#include <cstdlib>

#include "forms/control_ids.h"
#include "util/file_io.h"
#include "wizard_fixture.h"

namespace tw::test {
namespace {

// The drive letter an environment variable names, with a colon; empty when it is not set.
std::string driveFromEnvironment(const char* name) {
  const char* v = std::getenv(name);
  return v && *v ? std::string(1, v[0]) + ":" : std::string();
}

// A drive letter the prefix does not have.
std::string missingDrive() {
  DWORD drives = GetLogicalDrives();
  for (char c = 'Q'; c <= 'Y'; ++c) {
    if (!(drives & (1u << (c - 'A')))) return std::string(1, c) + ":";
  }
  return "";
}

bool samePath(const std::string& a, const std::string& b) {
  return CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a.c_str(), -1, b.c_str(), -1) == CSTR_EQUAL;
}

// The folder a chain of tree texts stands for: the drive's letter from its name "... (X:)",
// then the folders' names.
std::string chainPath(const std::vector<std::string>& chain) {
  if (chain.empty()) return "";
  size_t colon = chain[0].rfind(':');
  if (colon == std::string::npos || colon == 0) return "?" + chain[0];
  std::string path = chain[0].substr(colon - 1, 2) + "\\";
  for (size_t i = 1; i < chain.size(); ++i) path += (i > 1 ? "\\" : "") + chain[i];
  return path;
}

class SelectFolderTest : public WizardFixture {
 protected:
  // A setup with all optional pages off, moved on to the Destination page.
  void runTo(const std::string& destination) {
    run(script({"[General]", "Appname=Tool", "AskForStartmenu=0", "[Files]", "DefaultFolder=" + destination,
                "ShortFolderName=MyApp"}));
    ASSERT_TRUE(wizard->next("Destination"));
    ASSERT_EQ(destinationText(), destination);
  }
  void TearDown() override {
    tree.reset();
    WizardFixture::TearDown();
  }

  std::string destinationText() const { return wizard->text(IDC_DEST_EDTDEST); }

  // Presses the browse button and waits until the dialog shows and takes input. Its opening
  // work is done by then: the dialog becomes visible only after it.
  HWND open() {
    click(wizard->control(IDC_DEST_BTNDESTFOLDER));
    DWORD pid = process->pid();
    HWND d = waitFor([pid] { return findWindowWithControl(pid, IDC_SELDIR_LBDIR); }, kStartTimeout);
    EXPECT_TRUE(d) << "the folder dialog did not open";
    if (!d) return nullptr;
    EXPECT_TRUE(waitIdle(d, kStartTimeout)) << "the folder dialog does not answer";
    // It shows above the wizard, which is always on top too.
    RECT r = windowRect(d);
    EXPECT_EQ(GetAncestor(WindowFromPoint({(r.left + r.right) / 2, (r.top + r.bottom) / 2}), GA_ROOT), d);
    tree = std::make_unique<RemoteTreeView>(findControl(d, IDC_SELDIR_LBDIR));
    return d;
  }
  // The dialog's client area as the screen shows it (without a window manager nothing draws
  // its caption).
  RgbImage picture(HWND d) const {
    RECT r;
    GetClientRect(d, &r);
    MapWindowPoints(d, nullptr, reinterpret_cast<POINT*>(&r), 2);
    return screenshotRect(r);
  }
  std::string editText(HWND d) const { return windowText(findControl(d, IDC_SELDIR_EDIR)); }
  bool waitEdit(HWND d, const std::string& expected) const {
    return waitFor([&]() -> HWND { return editText(d) == expected ? d : nullptr; }, kStartTimeout) != nullptr;
  }
  // Presses a button of the dialog and waits until it is gone and the wizard takes input again.
  void closeWith(HWND d, int buttonId) const {
    click(findControl(d, buttonId));
    ASSERT_TRUE(waitFor([&]() -> HWND { return isVisible(d) ? nullptr : d; }, kStartTimeout));
    ASSERT_TRUE(wizard->waitActive());
  }
  // Scrolls a tree item into view as the user would, clicks it with the mouse and waits for
  // the edit's answer.
  void clickItem(HWND d, HTREEITEM item, const std::string& expected) const {
    ASSERT_TRUE(item);
    DWORD_PTR r = 0;
    SendMessageTimeoutA(tree->handle(), TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(item), SMTO_NORMAL, kStartTimeout, &r);
    POINT c = tree->itemCentre(item);
    ASSERT_EQ(WindowFromPoint(c), tree->handle()) << tree->text(item) << " is not on the screen at " << c.x << "," << c.y;
    clickAt(c);
    EXPECT_TRUE(waitEdit(d, expected)) << "edit: " << editText(d);
  }

  std::unique_ptr<RemoteTreeView> tree;
};

struct ParentCase {
  const char* name;
  const char* below;  // the destination below the existing folder Apps
};

class OnlyAParentExistsTest : public SelectFolderTest, public ::testing::WithParamInterface<ParentCase> {};

TEST_P(OnlyAParentExistsTest, TheTreeSelectsTheNearestExistingFolderAndTheEditShowsTheWholeDestination) {
  const std::string apps = work / "Apps";
  ASSERT_TRUE(createFolder(apps));
  const std::string destination = apps + GetParam().below;
  runTo(destination);
  HWND d = open();
  ASSERT_TRUE(d);
  std::vector<std::string> chain = tree->selectionChain();
  ASSERT_FALSE(chain.empty()) << "nothing selected";
  EXPECT_EQ(chain.back(), "Apps");
  EXPECT_TRUE(samePath(chainPath(chain), apps)) << chainPath(chain);
  // Every node on the way is open.
  for (HTREEITEM i = tree->next(tree->selected(), TVGN_PARENT); i; i = tree->next(i, TVGN_PARENT))
    EXPECT_TRUE(tree->state(i) & TVIS_EXPANDED) << tree->text(i);
  EXPECT_EQ(editText(d), destination);
  save(picture(d), std::string("select_folder_parent_") + GetParam().name + ".png");
  closeWith(d, IDC_SELDIR_BTNCANCEL);
  EXPECT_EQ(destinationText(), destination);
}

INSTANTIATE_TEST_SUITE_P(SelectFolder, OnlyAParentExistsTest,
                         ::testing::Values(ParentCase{"Child", "\\MyApp"},
                                           ParentCase{"SeveralMissing", "\\Missing\\Deeper\\MyApp\\"}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(SelectFolderTest, AMissingDriveOrAnEmptyDestinationOpensWithNothingSelectedAndTheTextKept) {
  const std::string missing = missingDrive();
  ASSERT_FALSE(missing.empty());
  for (const std::string& destination : {missing + "\\Apps\\MyApp", std::string()}) {
    SCOPED_TRACE("destination \"" + destination + "\"");
    runTo(destination);
    HWND d = open();
    ASSERT_TRUE(d);
    EXPECT_EQ(tree->selected(), nullptr) << ::testing::PrintToString(tree->selectionChain());
    EXPECT_FALSE(tree->childTexts(nullptr).empty()) << "no drives listed";
    EXPECT_EQ(editText(d), destination);
    closeWith(d, IDC_SELDIR_BTNCANCEL);
    EXPECT_EQ(destinationText(), destination);
    process->kill();
  }
}

TEST_F(SelectFolderTest, ClickingADriveRootOrAFolderProposesItWithTheShortFolderName) {
  const std::string drive = driveFromEnvironment("TW_FOLDER_DRIVE");
  ASSERT_FALSE(drive.empty()) << "TW_FOLDER_DRIVE names no drive: run the group gui_SelectFolder";
  ASSERT_TRUE(createDestinationFolder(drive + "\\Apps"));
  runTo(work / "Elsewhere\\Tool");
  HWND d = open();
  ASSERT_TRUE(d);
  HTREEITEM root = tree->find(nullptr, drive);
  ASSERT_TRUE(root) << ::testing::PrintToString(tree->childTexts(nullptr));
  // The root's path already ends in a backslash: the name follows it directly.
  clickItem(d, root, drive + "\\MyApp");
  EXPECT_EQ(chainPath(tree->selectionChain()), drive + "\\");
  // The right arrow opens the selected drive; nothing was read from it before.
  EXPECT_EQ(tree->next(root, TVGN_CHILD), nullptr);
  wizard->key(VK_RIGHT);
  HTREEITEM apps = nullptr;
  waitFor([&]() -> HWND { return (apps = tree->find(root, "Apps")) ? d : nullptr; }, kStartTimeout);
  clickItem(d, apps, drive + "\\Apps\\MyApp");
  save(picture(d), "select_folder.png");
  closeWith(d, IDC_SELDIR_BTNOK);
  EXPECT_EQ(destinationText(), drive + "\\Apps\\MyApp");
}

TEST_F(SelectFolderTest, OkDropsOneTrailingBackslashCancelAndTheCloseBoxKeepTheTextAndEnterAndEscapeDoNothing) {
  const std::string start = work / "Start\\Tool";
  runTo(start);
  HWND d = open();
  ASSERT_TRUE(d);
  HWND edit = findControl(d, IDC_SELDIR_EDIR);
  setText(edit, "C:\\Apps\\");
  ASSERT_EQ(wizard->focused(), edit);
  // Neither key closes the dialog. The character typed after them shows they were handled.
  wizard->key(VK_END);
  wizard->key(VK_RETURN);
  wizard->key(VK_ESCAPE);
  wizard->type("x");
  EXPECT_TRUE(waitEdit(d, "C:\\Apps\\x"));
  EXPECT_TRUE(isVisible(d));
  setText(edit, "C:\\Apps\\");
  closeWith(d, IDC_SELDIR_BTNOK);
  EXPECT_EQ(destinationText(), "C:\\Apps");

  d = open();
  ASSERT_TRUE(d);
  EXPECT_EQ(editText(d), "C:\\Apps");
  setText(findControl(d, IDC_SELDIR_EDIR), "C:\\Other");
  closeWith(d, IDC_SELDIR_BTNCANCEL);
  EXPECT_EQ(destinationText(), "C:\\Apps");

  d = open();
  ASSERT_TRUE(d);
  setText(findControl(d, IDC_SELDIR_EDIR), "C:\\Closed");
  postClose(d);
  ASSERT_TRUE(waitFor([&]() -> HWND { return isVisible(d) ? nullptr : d; }, kStartTimeout));
  ASSERT_TRUE(wizard->waitActive());
  EXPECT_EQ(destinationText(), "C:\\Apps");
}

TEST_F(SelectFolderTest, OnANetworkDriveTheDialogOpensAtOnceAndSelectsTheNearestExistingFolderWhenFound) {
  const std::string drive = driveFromEnvironment("TW_NETWORK_DRIVE");
  ASSERT_FALSE(drive.empty()) << "TW_NETWORK_DRIVE names no drive: run the group gui_SelectFolder";
  ASSERT_EQ(GetDriveTypeA((drive + "\\").c_str()), static_cast<UINT>(DRIVE_REMOTE));
  ASSERT_TRUE(createDestinationFolder(drive + "\\Apps"));
  const std::string destination = drive + "\\Apps\\MyApp";
  runTo(destination);
  HWND d = open();
  ASSERT_TRUE(d);
  EXPECT_EQ(editText(d), destination);
  // The selection follows once the folder was found.
  ASSERT_TRUE(waitFor([&]() -> HWND { return tree->selected() ? d : nullptr; }, kStartTimeout));
  std::vector<std::string> chain = tree->selectionChain();
  EXPECT_EQ(chainPath(chain), drive + "\\Apps");
  // The drive is named from its connection (none is remembered here), not from the share.
  EXPECT_EQ(chain.front(), "(" + drive + ")");
  EXPECT_TRUE(waitEdit(d, destination));
  closeWith(d, IDC_SELDIR_BTNCANCEL);
  EXPECT_EQ(destinationText(), destination);
}

}  // namespace
}  // namespace tw::test
