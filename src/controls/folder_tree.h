// The folder tree: the drives and folders of the file system in the system's tree view, with
// the shell's names and icons from the system image list.
//
// Opening costs no drive access beyond the drive list and the shell's name of each drive: a
// drive's or folder's contents are read only when its node is expanded, so an empty floppy
// or CD drive, or a network drive, is not touched until the user (or selectPath) asks for it,
// and never with the system's critical-error boxes. Folders appear as the shell's own folder
// dialogs show them: hidden ones only when the shell's settings show hidden files (ghosted),
// hidden system ones only when it also shows protected system files, in the shell's order of
// names ("a2" before "a10").
//
// The tree view stays the system's control; its parent forwards the tree's WM_NOTIFY to
// notify().
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tw {

class FolderTree {
 public:
  FolderTree();
  ~FolderTree();
  FolderTree(const FolderTree&) = delete;
  FolderTree& operator=(const FolderTree&) = delete;

  // Takes over a tree-view control (its styles come from the template).
  void attach(HWND tree, int indent);
  HWND handle() const { return tree_; }

  // Lists the drives afresh: nothing expanded, nothing selected, no change event.
  void refresh();

  // The selected folder's full path: a drive root as "C:\", any other folder without a
  // trailing backslash; empty when nothing is selected.
  std::string selectedPath() const;
  // Selects the node of the folder, expanding the nodes on the way; the change event follows
  // when the selection changes. False, with the selection as it was, when the tree has no
  // node for it (no such drive or folder, or one the tree does not show).
  bool selectPath(const std::string& path);

  // The tree's WM_NOTIFY: true when handled, `result` then being the message's answer.
  bool notify(NMHDR& header, LRESULT& result);

  // Raised whenever the selection changes (by the user or by selectPath).
  std::function<void()> onChange;

 private:
  struct Node;
  Node* nodeOf(HTREEITEM item) const;
  HTREEITEM insert(HTREEITEM parent, std::unique_ptr<Node> node, const std::string& text, bool ghosted);
  // Inserts the folder's subfolders once; false when there are none to show.
  bool list(HTREEITEM item);
  void fillDisplayInfo(TVITEMA& item);

  int indent_ = 0;
  HWND tree_ = nullptr;
  bool quiet_ = false;  // no change event while the tree is refilled
  bool showHidden_ = false;
  bool showSuperHidden_ = false;
  std::vector<std::unique_ptr<Node>> nodes_;
};

}  // namespace tw
