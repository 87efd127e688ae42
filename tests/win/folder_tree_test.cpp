// The folder tree over the system's tree view, in a window of the test: the drive list, lazy
// listing, the shell's order and hidden folders, selecting by path and the change event.
#include <windows.h>
#include <commctrl.h>
#include <objbase.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/folder_tree.h"
#include "support/temp_folder.h"
#include "util/file_io.h"

namespace tw {
namespace {

// Runs FolderTree on a real tree view and reads the result back through tree-view messages. The
// control reports to its parent window, so this procedure passes WM_NOTIFY on to the FolderTree
// whose address the fixture keeps in the window's user data. Each test gets its own host window,
// tree, temporary folder and count of change events. Tests build folders on disk, select or expand
// nodes, and compare the nodes, the selected path and the count.
LRESULT CALLBACK hostProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NOTIFY) {
    auto* tree = reinterpret_cast<FolderTree*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    LRESULT result = 0;
    // The user data is zero until SetUp stores the tree, so notifications sent while the view is
    // being created take the default path, as do those the tree does not handle.
    if (tree && tree->notify(*reinterpret_cast<NMHDR*>(lParam), result)) return result;
  }
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// The shell's "show hidden files" setting of the test's prefix, for one test.
class ShowHiddenFiles {
 public:
  ShowHiddenFiles() {
    RegCreateKeyExA(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &key_, nullptr);
    DWORD size = sizeof previous_;
    // Remembers whether the value existed at all, since a missing value must be deleted again
    // afterwards and not written back as 0.
    had_ = RegQueryValueExA(key_, "Hidden", nullptr, nullptr, reinterpret_cast<BYTE*>(&previous_), &size) == 0;
    DWORD on = 1;
    RegSetValueExA(key_, "Hidden", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&on), sizeof on);
  }
  // Puts the setting back even when an ASSERT leaves the test early, because the object lives on
  // the test's stack.
  ~ShowHiddenFiles() {
    if (had_)
      RegSetValueExA(key_, "Hidden", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&previous_), sizeof previous_);
    else
      RegDeleteValueA(key_, "Hidden");
    RegCloseKey(key_);
  }

 private:
  static constexpr const char* kKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced";
  HKEY key_ = nullptr;
  DWORD previous_ = 0;
  bool had_ = false;
};

class FolderTreeTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    CoInitialize(nullptr);
    // Registers the tree-view class, which must exist before SetUp creates the control.
    INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_TREEVIEW_CLASSES};
    InitCommonControlsEx(&icc);
    WNDCLASSA wc = {};
    wc.lpfnWndProc = hostProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "FolderTreeTestHost";
    RegisterClassA(&wc);
  }
  void SetUp() override {
    HINSTANCE inst = GetModuleHandleA(nullptr);
    host = CreateWindowExA(0, "FolderTreeTestHost", "", WS_POPUP, 0, 0, 300, 300, nullptr, nullptr, inst, nullptr);
    HWND view = CreateWindowExA(0, WC_TREEVIEWA, "",
                                WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS,
                                0, 0, 250, 180, host, reinterpret_cast<HMENU>(1), inst, nullptr);
    ASSERT_TRUE(view);
    // The address has to be in place before attach and refresh, so that notifications raised while
    // the tree fills reach it. onChange is set before the refresh too, so a change event raised by
    // filling would show up in the count.
    SetWindowLongPtrA(host, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&tree));
    tree.attach(view, 19);
    tree.onChange = [this] { ++changes; };
    tree.refresh();
  }
  // Destroying the host destroys the view as its child. This happens before the fixture's members
  // go, so the address in the user data is still valid while the windows close.
  void TearDown() override { DestroyWindow(host); }

  HWND view() const { return tree.handle(); }
  // For TVGN_ROOT and TVGN_CARET the control ignores the item, so callers pass null.
  HTREEITEM next(HTREEITEM item, UINT how) const {
    return reinterpret_cast<HTREEITEM>(SendMessageA(view(), TVM_GETNEXTITEM, how, reinterpret_cast<LPARAM>(item)));
  }
  // Take the text from the parameter: pszText in the returned structure points into the local
  // buffer, which is gone after the return. Of the state bits, just the ghosted and expanded ones
  // are asked for.
  TVITEMA itemOf(HTREEITEM item, std::string& text) const {
    char buffer[MAX_PATH] = {};
    TVITEMA tv = {};
    tv.mask = TVIF_TEXT | TVIF_STATE | TVIF_CHILDREN | TVIF_IMAGE | TVIF_HANDLE;
    tv.stateMask = TVIS_CUT | TVIS_EXPANDED;
    tv.hItem = item;
    tv.pszText = buffer;
    tv.cchTextMax = sizeof buffer;
    SendMessageA(view(), TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&tv));
    text = buffer;
    return tv;
  }
  // Lists the nodes the control already holds and expands nothing, so a folder not yet listed
  // gives an empty result.
  std::vector<std::string> children(HTREEITEM item) const {
    std::vector<std::string> names;
    for (HTREEITEM c = next(item, TVGN_CHILD); c; c = next(c, TVGN_NEXT)) {
      std::string text;
      itemOf(c, text);
      names.push_back(text);
    }
    return names;
  }
  HTREEITEM selected() const { return next(nullptr, TVGN_CARET); }
  // The match is exact, including case; null means no such node among those already listed.
  HTREEITEM child(HTREEITEM parent, const std::string& name) const {
    for (HTREEITEM c = next(parent, TVGN_CHILD); c; c = next(c, TVGN_NEXT)) {
      std::string text;
      itemOf(c, text);
      if (text == name) return c;
    }
    return nullptr;
  }
  // A letter GetLogicalDrives does not report.
  static char missingDrive() {
    DWORD drives = GetLogicalDrives();
    // Bit i stands for the letter 'A' + i. The search runs from Z down to C and leaves out A and
    // B. With C and Z in use the mask is 0x2000004, bit 25 is taken, bit 24 is free, and the
    // result is 'Y'. Zero means that no letter is free.
    for (int i = 25; i >= 2; --i) {
      if (!(drives & (1u << i))) return static_cast<char>('A' + i);
    }
    return 0;
  }

  HWND host = nullptr;
  FolderTree tree;
  int changes = 0;
  test::TempFolder dir;
};

TEST_F(FolderTreeTest, DrivesAreListedInLetterOrderWithTheShellsNamesAndNothingIsReadBeforeExpansion) {
  std::vector<char> letters;
  DWORD drives = GetLogicalDrives();
  for (int i = 0; i < 26; ++i) {
    const char root[] = {static_cast<char>('A' + i), ':', '\\', '\0'};
    // A letter counts when its bit is set and the drive has a root, which is the list the tree is
    // held to below.
    if ((drives & (1u << i)) && GetDriveTypeA(root) != DRIVE_NO_ROOT_DIR) letters.push_back(root[0]);
  }
  ASSERT_FALSE(letters.empty());
  std::vector<char> shown;
  for (HTREEITEM d = next(nullptr, TVGN_ROOT); d; d = next(d, TVGN_NEXT)) {
    std::string text;
    TVITEMA tv = itemOf(d, text);
    // The drive letter stands just before the first colon: in a label such as "Windows (C:)" the
    // colon is at 10 and the letter at 9.
    size_t at = text.find(':');
    ASSERT_NE(at, std::string::npos) << text;
    shown.push_back(text[at - 1]);
    EXPECT_EQ(next(d, TVGN_CHILD), nullptr) << text << " was read before it was expanded";
    // The control is told that there are children although no child node exists, so the drive
    // shows an expand button before its folders are read.
    EXPECT_EQ(tv.cChildren, 1) << text;
    EXPECT_GE(tv.iImage, 0) << text;
  }
  EXPECT_EQ(shown, letters);
  EXPECT_EQ(tree.selectedPath(), "");
  EXPECT_EQ(changes, 0);
}

TEST_F(FolderTreeTest, SelectingAPathExpandsTheWayAndRaisesTheChangeEventWhenTheSelectionChanges) {
  ASSERT_TRUE(createDestinationFolder(dir / "Alpha\\Beta"));
  ASSERT_TRUE(createDestinationFolder(dir / "A Long Folder Name"));
  // The wrong case and the trailing backslash are deliberate: neither may keep the folder from
  // being found.
  ASSERT_TRUE(tree.selectPath(dir / "alpha\\BETA\\"));
  std::string path = tree.selectedPath();
  // Compared without regard to case, since the temporary folder's own path may be spelt
  // differently from the names on disk.
  EXPECT_EQ(CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, path.c_str(), -1, (dir / "Alpha\\Beta").c_str(), -1),
            CSTR_EQUAL)
      << path;
  // The names are the file system's, whatever case the path was given in.
  EXPECT_EQ(path.substr(path.size() - 11), "\\Alpha\\Beta");
  // One event for the whole call: opening the folders on the way to Beta raises none of its own.
  EXPECT_EQ(changes, 1);
  std::string text;
  HTREEITEM beta = selected();
  EXPECT_TRUE(itemOf(next(beta, TVGN_PARENT), text).state & TVIS_EXPANDED) << text;
  // The same folder again is no change; its parent is.
  EXPECT_TRUE(tree.selectPath(dir / "Alpha\\Beta"));
  EXPECT_EQ(changes, 1);
  EXPECT_TRUE(tree.selectPath(dir / "Alpha"));
  EXPECT_EQ(changes, 2);
  // Dropping the five characters of "\Beta" leaves the path of Alpha, here without a trailing
  // backslash.
  EXPECT_EQ(tree.selectedPath(), path.substr(0, path.size() - 5));
  // A drive root keeps its backslash.
  ASSERT_TRUE(tree.selectPath(dir.path().substr(0, 3)));
  // The first three characters of the path are the drive root, such as "C:\".
  EXPECT_EQ(tree.selectedPath(), dir.path().substr(0, 3));
  EXPECT_EQ(changes, 3);
  // A short (8.3) path finds the folder's node.
  char shortPath[MAX_PATH] = {};
  ASSERT_GT(GetShortPathNameA((dir / "A Long Folder Name").c_str(), shortPath, MAX_PATH), 0u);
  ASSERT_TRUE(tree.selectPath(shortPath)) << shortPath;
  // The call also fills text with the selected node's label, which the next check needs.
  EXPECT_EQ(itemOf(selected(), text).hItem, selected());
  EXPECT_EQ(text, "A Long Folder Name");
}

TEST_F(FolderTreeTest, AFolderOrDriveTheTreeHasNoNodeForLeavesTheSelectionAsItWas) {
  ASSERT_TRUE(createDestinationFolder(dir / "Alpha"));
  ASSERT_TRUE(tree.selectPath(dir / "Alpha"));
  const std::string before = tree.selectedPath();
  char missing = missingDrive();
  ASSERT_TRUE(missing);
  // Four ways to fail: an unused drive, a missing folder, a missing folder below an existing one,
  // and an empty path. In the third case Alpha itself must not end up selected as the nearest
  // match.
  for (const std::string& path : {std::string(1, missing) + ":\\Apps\\MyApp", dir / "Missing", dir / "Alpha\\Missing", std::string()}) {
    EXPECT_FALSE(tree.selectPath(path)) << path;
    EXPECT_EQ(tree.selectedPath(), before) << path;
  }
  // The one event comes from selecting Alpha at the start; the failed calls added none.
  EXPECT_EQ(changes, 1);
  // Refilling forgets the selection without an event.
  tree.refresh();
  EXPECT_EQ(tree.selectedPath(), "");
  // Checked in the control as well as in the tree, so both must agree that nothing is selected.
  EXPECT_EQ(selected(), nullptr);
  EXPECT_EQ(changes, 1);
}

TEST_F(FolderTreeTest, SubfoldersComeInTheShellsOrderWithoutFilesAndHiddenOnesAsTheShellShowsThem) {
  const std::string list = dir / "list";
  // The names are created out of order and mix case and numbers. The expected order puts a2 before
  // a10, by the number's value, and B after the a's despite its capital. The deep folder gives a2
  // something to expand.
  for (const char* name : {"a10", "a2", "B", "a1", "hid", "sys", "a2\\deep"}) ASSERT_TRUE(createDestinationFolder(list + "\\" + name));
  test::writeFile(list + "\\file.txt", "x");
  ASSERT_TRUE(SetFileAttributesA((list + "\\hid").c_str(), FILE_ATTRIBUTE_HIDDEN));
  ASSERT_TRUE(SetFileAttributesA((list + "\\sys").c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));

  ASSERT_TRUE(tree.selectPath(list));
  HTREEITEM node = selected();
  // Selecting opens the folders above a node, so the node itself is expanded here. The control
  // then notifies the host, and that is how the tree gets to list the subfolders.
  SendMessageA(view(), TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(node));
  EXPECT_EQ(children(node), (std::vector<std::string>{"a1", "a2", "a10", "B"}));
  // Whether a folder can be expanded is known before it is: a1 has nothing inside, a2 has.
  std::string text;
  EXPECT_EQ(itemOf(child(node, "a1"), text).cChildren, 0);
  EXPECT_EQ(itemOf(child(node, "a2"), text).cChildren, 1);
  EXPECT_EQ(next(child(node, "a2"), TVGN_CHILD), nullptr) << "a2 was listed before it was expanded";

  // Stays in force until the end of the test. The nodes already listed were read under the old
  // setting, hence the refresh that follows.
  ShowHiddenFiles hidden;
  tree.refresh();
  ASSERT_TRUE(tree.selectPath(list));
  // The refresh replaced the nodes, so the earlier handle is no longer valid and must be fetched
  // again.
  node = selected();
  SendMessageA(view(), TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(node));
  // A hidden folder is shown ghosted; a hidden system folder stays protected.
  EXPECT_EQ(children(node), (std::vector<std::string>{"a1", "a2", "a10", "B", "hid"}));
  EXPECT_TRUE(itemOf(child(node, "hid"), text).state & TVIS_CUT);
  EXPECT_FALSE(itemOf(child(node, "a1"), text).state & TVIS_CUT);
  SetFileAttributesA((list + "\\hid").c_str(), FILE_ATTRIBUTE_NORMAL);
  SetFileAttributesA((list + "\\sys").c_str(), FILE_ATTRIBUTE_NORMAL);
}

}  // namespace
}  // namespace tw
