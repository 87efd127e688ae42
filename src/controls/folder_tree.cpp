#include "controls/folder_tree.h"

#include <shellapi.h>
#include <shlobj.h>

#include <algorithm>

#include "controls/system_library.h"
#include "util/error_mode_win32.h"
#include "util/file_io.h"
#include "util/path.h"

namespace tw {

namespace {

// The shell's functions, loaded from the system folder on first use, so the program imports
// nothing that the loader would look for beside it.
struct ShellFunctions {
  using GetFileInfoFn = DWORD_PTR(WINAPI*)(LPCSTR, DWORD, SHFILEINFOA*, UINT, UINT);
  using GetSetSettingsFn = void(WINAPI*)(SHELLSTATE*, DWORD, BOOL);
  using GetSettingsFn = void(WINAPI*)(SHELLFLAGSTATE*, DWORD);
  using CompareLogicalFn = int(WINAPI*)(LPCWSTR, LPCWSTR);
  using StockIconFn = HRESULT(WINAPI*)(SHSTOCKICONID, UINT, SHSTOCKICONINFO*);
  using GetConnectionFn = DWORD(WINAPI*)(LPCSTR, LPSTR, LPDWORD);
  GetFileInfoFn getFileInfo = nullptr;
  StockIconFn stockIcon = nullptr;            // Vista and later
  GetConnectionFn getConnection = nullptr;    // a network drive's remote name
  GetSetSettingsFn getSetSettings = nullptr;  // knows "protected system files" (XP and later)
  GetSettingsFn getSettings = nullptr;
  CompareLogicalFn compareLogical = nullptr;  // Explorer's order of names (XP and later)
};

template <typename Fn>
Fn procedure(HMODULE module, const char* name) {
  return module ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name))) : nullptr;
}

const ShellFunctions& shell() {
  static const ShellFunctions functions = [] {
    ShellFunctions f;
    HMODULE shell32 = loadSystemLibrary("shell32.dll");
    f.getFileInfo = procedure<ShellFunctions::GetFileInfoFn>(shell32, "SHGetFileInfoA");
    f.getSetSettings = procedure<ShellFunctions::GetSetSettingsFn>(shell32, "SHGetSetSettings");
    f.getSettings = procedure<ShellFunctions::GetSettingsFn>(shell32, "SHGetSettings");
    f.stockIcon = procedure<ShellFunctions::StockIconFn>(shell32, "SHGetStockIconInfo");
    f.getConnection = procedure<ShellFunctions::GetConnectionFn>(loadSystemLibrary("mpr.dll"), "WNetGetConnectionA");
    f.compareLogical = procedure<ShellFunctions::CompareLogicalFn>(loadSystemLibrary("shlwapi.dll"), "StrCmpLogicalW");
    return f;
  }();
  return functions;
}

struct ShellIcon {
  int closed = -1;
  int open = -1;
};

// The icons of a path in the small system image list; useAttributes: the shell does not look
// at the path, it answers for any folder.
ShellIcon shellIcon(const std::string& path, bool useAttributes) {
  ShellIcon icon;
  auto get = shell().getFileInfo;
  if (!get) return icon;
  UINT flags = SHGFI_SYSICONINDEX | SHGFI_SMALLICON | (useAttributes ? SHGFI_USEFILEATTRIBUTES : 0);
  SHFILEINFOA info = {};
  if (get(path.c_str(), FILE_ATTRIBUTE_DIRECTORY, &info, sizeof info, flags)) icon.closed = info.iIcon;
  info = {};
  if (get(path.c_str(), FILE_ATTRIBUTE_DIRECTORY, &info, sizeof info, flags | SHGFI_OPENICON)) icon.open = info.iIcon;
  if (icon.open < 0) icon.open = icon.closed;
  return icon;
}

const ShellIcon& plainFolderIcon() {
  static const ShellIcon icon = shellIcon("folder", true);
  return icon;
}

// The small system image list, which every icon index here refers to.
HIMAGELIST systemImageList() {
  auto get = shell().getFileInfo;
  SHFILEINFOA info = {};
  UINT flags = SHGFI_SYSICONINDEX | SHGFI_SMALLICON | SHGFI_USEFILEATTRIBUTES;
  return get ? reinterpret_cast<HIMAGELIST>(get("folder", FILE_ATTRIBUTE_DIRECTORY, &info, sizeof info, flags)) : nullptr;
}

// A network drive is named from what the system remembers of its connection and shown with the
// shell's network-drive icon: asking the shell about the drive itself would read the share,
// which may be slow to answer or gone.
std::string networkDriveName(const char* root) {
  const std::string drive(root, 2);
  char remote[MAX_PATH + 1] = {};
  DWORD size = sizeof remote;
  auto get = shell().getConnection;
  bool known = get && get(drive.c_str(), remote, &size) == NO_ERROR && remote[0];
  return known ? std::string(remote) + " (" + drive + ")" : "(" + drive + ")";
}

ShellIcon networkDriveIcon() {
  ShellIcon icon;
  if (auto stock = shell().stockIcon) {
    SHSTOCKICONINFO info = {};
    info.cbSize = sizeof info;
    if (SUCCEEDED(stock(SIID_DRIVENET, SHGSI_SYSICONINDEX | SHGSI_SMALLICON, &info))) icon.closed = icon.open = info.iSysImageIndex;
  }
  return icon.closed >= 0 ? icon : plainFolderIcon();
}

std::string trimmed(const std::string& s) {
  size_t a = s.find_first_not_of(' ');
  if (a == std::string::npos) return std::string();
  return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

struct Subfolder {
  std::string name;
  std::wstring key;  // the name as the shell compares it
  DWORD attributes = 0;
};

std::wstring wide(const std::string& s) {
  int n = MultiByteToWideChar(CP_ACP, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring w(static_cast<size_t>(n > 0 ? n : 0), L'\0');
  if (n > 0) MultiByteToWideChar(CP_ACP, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
  return w;
}

bool shellOrder(const Subfolder& a, const Subfolder& b) {
  if (auto compare = shell().compareLogical) return compare(a.key.c_str(), b.key.c_str()) < 0;
  return CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a.name.c_str(), -1, b.name.c_str(), -1) == CSTR_LESS_THAN;
}

bool sameName(const std::string& a, const std::string& b) {
  return CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a.c_str(), -1, b.c_str(), -1) == CSTR_EQUAL;
}

char driveLetter(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Drives whose folders are cheap to look into: whether a folder has subfolders is found out
// before it is expanded. Elsewhere every folder offers to expand until it is.
bool lookAhead(UINT driveType) { return driveType == DRIVE_FIXED || driveType == DRIVE_RAMDISK; }

}  // namespace

struct FolderTree::Node {
  std::string path;  // "C:\" for a drive, "C:\a\b" for a folder
  std::string name;  // the folder's name; empty for a drive
  UINT driveType = DRIVE_UNKNOWN;
  DWORD attributes = 0;
  bool listed = false;
  ShellIcon icon;
};

FolderTree::FolderTree() = default;
FolderTree::~FolderTree() = default;

void FolderTree::attach(HWND tree, int indent) {
  tree_ = tree;
  indent_ = indent;
  SendMessageA(tree_, TVM_SETINDENT, static_cast<WPARAM>(indent), 0);
}

void FolderTree::refresh() {
  quiet_ = true;
  SendMessageA(tree_, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
  nodes_.clear();
  quiet_ = false;

  SHELLSTATE state = {};
  SHELLFLAGSTATE flags = {};
  if (auto getSet = shell().getSetSettings) {
    getSet(&state, SSF_SHOWALLOBJECTS | SSF_SHOWSUPERHIDDEN, FALSE);
    showHidden_ = state.fShowAllObjects != 0;
    showSuperHidden_ = state.fShowSuperHidden != 0;
  } else if (auto get = shell().getSettings) {
    get(&flags, SSF_SHOWALLOBJECTS);
    showHidden_ = flags.fShowAllObjects != 0;
    showSuperHidden_ = false;
  }

  if (HIMAGELIST images = systemImageList()) SendMessageA(tree_, TVM_SETIMAGELIST, TVSIL_NORMAL, reinterpret_cast<LPARAM>(images));
  // The tree takes its indent from the images it is given; ours stands.
  SendMessageA(tree_, TVM_SETINDENT, static_cast<WPARAM>(indent_), 0);
  auto getFileInfo = shell().getFileInfo;
  win32::CriticalErrorBoxesOff quietDrives;
  DWORD drives = GetLogicalDrives();
  for (int i = 0; i < 26; ++i) {
    if (!(drives & (1u << i))) continue;
    const char root[] = {static_cast<char>('A' + i), ':', '\\', '\0'};
    UINT type = GetDriveTypeA(root);
    if (type == DRIVE_NO_ROOT_DIR) continue;
    auto node = std::make_unique<Node>();
    node->path = root;
    node->driveType = type;
    std::string text;
    if (type == DRIVE_REMOTE) {
      text = networkDriveName(root);
      node->icon = networkDriveIcon();
    } else if (getFileInfo) {
      // The shell's name and icon, as its own folder dialogs show the drive; an empty drive
      // answers at once.
      SHFILEINFOA info = {};
      if (getFileInfo(root, 0, &info, sizeof info, SHGFI_DISPLAYNAME | SHGFI_SYSICONINDEX | SHGFI_SMALLICON))
        node->icon.closed = node->icon.open = info.iIcon;
      text = trimmed(info.szDisplayName);
    }
    if (text.empty()) text = "(" + std::string(root, 2) + ")";
    insert(TVI_ROOT, std::move(node), text, false);
  }
}

FolderTree::Node* FolderTree::nodeOf(HTREEITEM item) const {
  if (!item) return nullptr;
  TVITEMA tv = {};
  tv.mask = TVIF_PARAM;
  tv.hItem = item;
  if (!SendMessageA(tree_, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&tv))) return nullptr;
  return reinterpret_cast<Node*>(tv.lParam);
}

HTREEITEM FolderTree::insert(HTREEITEM parent, std::unique_ptr<Node> node, const std::string& text, bool ghosted) {
  TVINSERTSTRUCTA ins = {};
  ins.hParent = parent;
  ins.hInsertAfter = TVI_LAST;
  TVITEMA& item = ins.item;
  item.mask = TVIF_TEXT | TVIF_PARAM | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_CHILDREN | TVIF_STATE;
  item.pszText = const_cast<char*>(text.c_str());
  item.lParam = reinterpret_cast<LPARAM>(node.get());
  // Folder icons and whether a folder has subfolders are found out when the tree shows it.
  item.iImage = node->icon.closed >= 0 ? node->icon.closed : I_IMAGECALLBACK;
  item.iSelectedImage = node->icon.open >= 0 ? node->icon.open : I_IMAGECALLBACK;
  item.cChildren = node->name.empty() || !lookAhead(node->driveType) ? 1 : I_CHILDRENCALLBACK;
  item.state = ghosted ? TVIS_CUT : 0;
  item.stateMask = TVIS_CUT;
  auto h = reinterpret_cast<HTREEITEM>(SendMessageA(tree_, TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&ins)));
  if (h) nodes_.push_back(std::move(node));
  return h;
}

namespace {

// The subfolders of a folder the tree shows, in the shell's order; at most one when only
// their presence is asked.
std::vector<Subfolder> readSubfolders(const std::string& folder, bool showHidden, bool showSuperHidden, bool firstOnly) {
  std::vector<Subfolder> found;
  win32::CriticalErrorBoxesOff quiet;
  WIN32_FIND_DATAA data;
  HANDLE h = FindFirstFileA(joinPath(folder, "*").c_str(), &data);
  if (h == INVALID_HANDLE_VALUE) return found;
  do {
    DWORD a = data.dwFileAttributes;
    if (!(a & FILE_ATTRIBUTE_DIRECTORY)) continue;
    std::string name = data.cFileName;
    if (name == "." || name == "..") continue;
    // Hidden system folders are the shell's "protected operating system files".
    if ((a & FILE_ATTRIBUTE_HIDDEN) && !(showHidden && (!(a & FILE_ATTRIBUTE_SYSTEM) || showSuperHidden))) continue;
    found.push_back({name, wide(name), a});
    if (firstOnly) break;
  } while (FindNextFileA(h, &data));
  FindClose(h);
  std::sort(found.begin(), found.end(), shellOrder);
  return found;
}

}  // namespace

bool FolderTree::list(HTREEITEM item) {
  Node* n = nodeOf(item);
  if (!n) return false;
  if (n->listed) return SendMessageA(tree_, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(item)) != 0;
  n->listed = true;
  std::vector<Subfolder> subfolders = readSubfolders(n->path, showHidden_, showSuperHidden_, false);
  for (const Subfolder& s : subfolders) {
    auto child = std::make_unique<Node>();
    child->path = joinPath(n->path, s.name);
    child->name = s.name;
    child->driveType = n->driveType;
    child->attributes = s.attributes;
    insert(item, std::move(child), s.name, (s.attributes & FILE_ATTRIBUTE_HIDDEN) != 0);
  }
  if (subfolders.empty()) {
    // Nothing to show (or nothing readable): the expand button goes.
    TVITEMA tv = {};
    tv.mask = TVIF_CHILDREN;
    tv.hItem = item;
    tv.cChildren = 0;
    SendMessageA(tree_, TVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&tv));
  }
  return !subfolders.empty();
}

void FolderTree::fillDisplayInfo(TVITEMA& item) {
  auto* n = reinterpret_cast<Node*>(item.lParam);
  if (!n) return;
  if (item.mask & (TVIF_IMAGE | TVIF_SELECTEDIMAGE)) {
    if (n->icon.closed < 0) {
      // Only a read-only or system folder can carry its own icon (desktop.ini); one that
      // might be slow to read is shown with the plain folder icon.
      bool custom = !n->name.empty() && lookAhead(n->driveType) &&
                    (n->attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM));
      if (custom) {
        win32::CriticalErrorBoxesOff quiet;
        n->icon = shellIcon(n->path, false);
      }
      if (n->icon.closed < 0) n->icon = plainFolderIcon();
    }
    item.iImage = n->icon.closed;
    item.iSelectedImage = n->icon.open;
  }
  if (item.mask & TVIF_CHILDREN) {
    item.cChildren = n->listed ? (SendMessageA(tree_, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(item.hItem)) != 0)
                               : !readSubfolders(n->path, showHidden_, showSuperHidden_, true).empty();
  }
  item.mask |= TVIF_DI_SETITEM;
}

std::string FolderTree::selectedPath() const {
  auto item = reinterpret_cast<HTREEITEM>(SendMessageA(tree_, TVM_GETNEXTITEM, TVGN_CARET, 0));
  Node* n = nodeOf(item);
  return n ? n->path : std::string();
}

bool FolderTree::selectPath(const std::string& path) {
  std::string p = fullPathOf(path);
  {
    win32::CriticalErrorBoxesOff quiet;
    char buffer[MAX_PATH + 1];
    DWORD n = GetLongPathNameA(p.c_str(), buffer, sizeof buffer);
    if (n > 0 && n <= MAX_PATH) p.assign(buffer, n);
  }
  if (p.size() < 2 || p[1] != ':') return false;
  auto item = reinterpret_cast<HTREEITEM>(SendMessageA(tree_, TVM_GETNEXTITEM, TVGN_ROOT, 0));
  for (; item; item = reinterpret_cast<HTREEITEM>(SendMessageA(tree_, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(item)))) {
    Node* n = nodeOf(item);
    if (n && driveLetter(n->path[0]) == driveLetter(p[0])) break;
  }
  if (!item) return false;
  // Find the whole chain first, so a folder the tree cannot show leaves it as it was.
  std::vector<HTREEITEM> chain{item};
  size_t pos = 2;
  while (pos < p.size()) {
    if (isPathSeparator(p[pos])) {
      ++pos;
      continue;
    }
    size_t end = pos;
    while (end < p.size() && !isPathSeparator(p[end])) ++end;
    std::string part = p.substr(pos, end - pos);
    pos = end;
    if (part == ".") continue;
    HTREEITEM parent = chain.back();
    list(parent);
    HTREEITEM child = reinterpret_cast<HTREEITEM>(SendMessageA(tree_, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(parent)));
    for (; child; child = reinterpret_cast<HTREEITEM>(SendMessageA(tree_, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(child)))) {
      Node* n = nodeOf(child);
      if (n && sameName(n->name, part)) break;
    }
    if (!child) return false;
    chain.push_back(child);
  }
  for (size_t i = 0; i + 1 < chain.size(); ++i)
    SendMessageA(tree_, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(chain[i]));
  SendMessageA(tree_, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(chain.back()));
  SendMessageA(tree_, TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(chain.back()));
  return true;
}

bool FolderTree::notify(NMHDR& header, LRESULT& result) {
  if (header.hwndFrom != tree_ || !tree_) return false;
  result = 0;
  switch (header.code) {
    case TVN_ITEMEXPANDINGA:
    case TVN_ITEMEXPANDINGW: {
      // The item fields read here are laid out alike in both forms.
      const auto& nm = reinterpret_cast<const NMTREEVIEWA&>(header);
      if (nm.action & TVE_EXPAND) list(nm.itemNew.hItem);
      return true;
    }
    case TVN_GETDISPINFOA:
    case TVN_GETDISPINFOW:
      fillDisplayInfo(reinterpret_cast<NMTVDISPINFOA&>(header).item);
      return true;
    case TVN_SELCHANGEDA:
    case TVN_SELCHANGEDW:
      if (!quiet_ && onChange) onChange();
      return true;
    default:
      return false;
  }
}

}  // namespace tw
