/*
 * Starts a program with an environment block built here, then finds and works its windows from the
 * process id. Enumeration callbacks fill small context structs passed through LPARAM, and the
 * finders build on them, up to waitForMessageBox, which polls topLevelWindows by way of waitFor.
 * Texts and tree data are fetched with messages that give up after kMessageTimeout, whereas
 * clicks, closes and commands are posted and return before they have taken effect, so a caller has
 * to poll for the outcome. RemoteTreeView passes its structs through a single block in the tree's
 * process, so each read overwrites the one before.
 */
#include "gui_driver.h"

#include <cstring>
#include <stdexcept>

namespace tw::test {

namespace {

constexpr UINT kMessageTimeout = 5000;
// Bytes reserved in the tree's process; getItem splits them into 256 for the item and 3840 for its
// text.
constexpr size_t kRemoteSize = 4096;

// Before any window of the driver exists.
const bool dpiAware = [] {
  using SetContextFn = BOOL(WINAPI*)(HANDLE);
  // Looked up at run time, so the driver still loads where user32 does not export the function;
  // dpiAware is then false.
  HMODULE user32 = GetModuleHandleA("user32.dll");
  auto set = user32 ? reinterpret_cast<SetContextFn>(
                          reinterpret_cast<void*>(GetProcAddress(user32, "SetProcessDpiAwarenessContext")))
                    : nullptr;
  return set && set(reinterpret_cast<HANDLE>(static_cast<INT_PTR>(-4)));
}();

// An argument without blanks, tabs or quotes passes unchanged, but an empty one becomes "" so that
// it still counts as an argument. Inner quotes get a backslash: say "hi" turns into "say \"hi\"".
std::string quoteArgument(const std::string& a) {
  if (!a.empty() && a.find_first_of(" \t\"") == std::string::npos) return a;
  std::string out = "\"";
  for (char c : a) {
    if (c == '"') out += '\\';
    out += c;
  }
  return out + "\"";
}

// Builds the block CreateProcessA expects: NAME=value entries, each ended by a NUL, with one more
// NUL after the last. Inherited entries that are about to be set anew are dropped first, so that
// the new value does not compete with the old one.
std::string environmentWith(const std::string& tempFolder, const std::map<std::string, std::string>& extra) {
  std::string block;
  char* env = GetEnvironmentStringsA();
  for (const char* p = env; *p; p += std::strlen(p) + 1) {
    std::string entry = p;
    // Windows ignores case in variable names, hence _strnicmp. The "=" belongs to the comparison,
    // so TMP does not match TMPDIR.
    if (!tempFolder.empty() && (_strnicmp(p, "TMP=", 4) == 0 || _strnicmp(p, "TEMP=", 5) == 0)) continue;
    bool replaced = false;
    for (const auto& [name, value] : extra) {
      if (_strnicmp(p, (name + "=").c_str(), name.size() + 1) == 0) replaced = true;
    }
    if (replaced) continue;
    block += entry;
    block += '\0';
  }
  FreeEnvironmentStringsA(env);
  for (const auto& [name, value] : extra) {
    block += name + "=" + value;
    block += '\0';
  }
  if (!tempFolder.empty()) {
    block += "TMP=" + tempFolder;
    block += '\0';
    block += "TEMP=" + tempFolder;
    block += '\0';
  }
  // The empty entry that ends the block.
  block += '\0';
  return block;
}

struct FindContext {
  int id;
  HWND found;
};

// Returning FALSE ends the enumeration at the first match; found stays null when no descendant has
// the id.
BOOL CALLBACK findChild(HWND w, LPARAM lParam) {
  auto* ctx = reinterpret_cast<FindContext*>(lParam);
  if (GetDlgCtrlID(w) == ctx->id) {
    ctx->found = w;
    return FALSE;
  }
  return TRUE;
}

struct TopContext {
  DWORD pid;
  bool visibleOnly;
  std::vector<HWND> found;
};

BOOL CALLBACK collectTop(HWND w, LPARAM lParam) {
  auto* ctx = reinterpret_cast<TopContext*>(lParam);
  DWORD pid = 0;
  GetWindowThreadProcessId(w, &pid);
  if (pid == ctx->pid && (!ctx->visibleOnly || IsWindowVisible(w))) ctx->found.push_back(w);
  return TRUE;
}

BOOL CALLBACK collectChildren(HWND w, LPARAM lParam) {
  reinterpret_cast<std::vector<HWND>*>(lParam)->push_back(w);
  return TRUE;
}

}  // namespace

SetupProcess::SetupProcess(const std::string& program, const std::vector<std::string>& args,
                           const std::string& tempFolder, const std::map<std::string, std::string>& extraEnvironment) {
  std::string commandLine = quoteArgument(program);
  for (const std::string& a : args) commandLine += " " + quoteArgument(a);
  launch(program, commandLine, tempFolder, extraEnvironment);
}

SetupProcess::SetupProcess(AsWritten, const std::string& program, const std::string& arguments,
                           const std::string& tempFolder, const std::map<std::string, std::string>& extraEnvironment) {
  // The program is quoted unconditionally here and the arguments are not touched, so a test can
  // pass quoting that quoteArgument would never produce.
  launch(program, "\"" + program + "\"" + (arguments.empty() ? "" : " " + arguments), tempFolder, extraEnvironment);
}

void SetupProcess::launch(const std::string& program, const std::string& commandLine, const std::string& tempFolder,
                          const std::map<std::string, std::string>& extraEnvironment) {
  std::string env = environmentWith(tempFolder, extraEnvironment);
  // Keeps the trailing separator: "C:\a\b.exe" gives "C:\a\". Without a separator, npos + 1 wraps
  // to 0 and the folder is empty, and the child then inherits the driver's working folder.
  std::string folder = program.substr(0, program.find_last_of("\\/:") + 1);
  STARTUPINFOA si = {};
  si.cb = sizeof si;
  // CreateProcessA takes the command line through a non-const pointer, so it gets a writable,
  // NUL-terminated copy.
  std::vector<char> cl(commandLine.begin(), commandLine.end());
  cl.push_back('\0');
  if (!CreateProcessA(program.c_str(), cl.data(), nullptr, nullptr, FALSE, 0, env.data(),
                      folder.empty() ? nullptr : folder.c_str(), &si, &info_))
    throw std::runtime_error("cannot start " + program + " (error " + std::to_string(GetLastError()) + ")");
}

SetupProcess::~SetupProcess() {
  // A program still running is ended here, so one left behind by a failed test does not outlive
  // its object.
  if (running()) kill();
  if (info_.hProcess) CloseHandle(info_.hProcess);
  if (info_.hThread) CloseHandle(info_.hThread);
}

bool SetupProcess::running() const { return WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT; }

bool SetupProcess::waitForExit(DWORD ms) { return WaitForSingleObject(info_.hProcess, ms) == WAIT_OBJECT_0; }

// Meaningful only after the process has ended; before that Windows reports STILL_ACTIVE (259).
DWORD SetupProcess::exitCode() const {
  DWORD code = 0;
  GetExitCodeProcess(info_.hProcess, &code);
  return code;
}

void SetupProcess::kill() {
  TerminateProcess(info_.hProcess, 99);
  // TerminateProcess only starts the termination. The wait of up to five seconds lets the process
  // go before the caller deletes files it held open.
  WaitForSingleObject(info_.hProcess, 5000);
}

std::string windowClass(HWND w) {
  char buf[256] = {};
  GetClassNameA(w, buf, sizeof buf);
  return buf;
}

std::string windowText(HWND w) {
  DWORD_PTR length = 0;
  if (!SendMessageTimeoutA(w, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, kMessageTimeout, &length)) return "";
  // Zero-filled and larger than the reported length, which leaves room for the terminator that
  // WM_GETTEXT counts in its buffer size.
  std::vector<char> buf(length + 2, '\0');
  DWORD_PTR got = 0;
  SendMessageTimeoutA(w, WM_GETTEXT, buf.size(), reinterpret_cast<LPARAM>(buf.data()), SMTO_ABORTIFHUNG,
                      kMessageTimeout, &got);
  // got stays 0 when the second message times out, so the result is then empty.
  return std::string(buf.data(), got);
}

RECT windowRect(HWND w) {
  RECT r = {};
  GetWindowRect(w, &r);
  return r;
}

RECT rectInParent(HWND w) {
  RECT r = windowRect(w);
  // A RECT is laid out as two POINTs, so both corners are mapped in one call; nullptr stands for
  // screen coordinates.
  MapWindowPoints(nullptr, GetParent(w), reinterpret_cast<POINT*>(&r), 2);
  return r;
}

// IsWindowVisible also takes the parents into account: a control on a hidden page counts as
// invisible even if its own style says visible.
bool isVisible(HWND w) { return IsWindowVisible(w) != FALSE; }
bool isEnabled(HWND w) { return IsWindowEnabled(w) != FALSE; }

std::vector<HWND> topLevelWindows(DWORD pid, bool visibleOnly) {
  TopContext ctx{pid, visibleOnly, {}};
  EnumWindows(collectTop, reinterpret_cast<LPARAM>(&ctx));
  return ctx.found;
}

HWND findControl(HWND parent, int id) {
  FindContext ctx{id, nullptr};
  EnumChildWindows(parent, findChild, reinterpret_cast<LPARAM>(&ctx));
  return ctx.found;
}

HWND findWindowWithControl(DWORD pid, int controlId) {
  for (HWND w : topLevelWindows(pid)) {
    if (findControl(w, controlId)) return w;
  }
  return nullptr;
}

HWND waitFor(const std::function<HWND()>& found, DWORD ms) {
  // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 is 32
  // ms. found() runs at least once, even with ms = 0.
  DWORD start = GetTickCount();
  for (;;) {
    if (HWND w = found()) return w;
    if (GetTickCount() - start > ms) return nullptr;
    Sleep(50);
  }
}

MessageBoxInfo waitForMessageBox(DWORD pid, DWORD ms) {
  MessageBoxInfo info;
  info.window = waitFor(
      [pid]() -> HWND {
        for (HWND w : topLevelWindows(pid)) {
          if (windowClass(w) != "#32770") continue;
          // Our forms carry controls with ids from 1000 up; a message box has none.
          std::vector<HWND> children;
          EnumChildWindows(w, collectChildren, reinterpret_cast<LPARAM>(&children));
          bool ours = false;
          for (HWND c : children) {
            int id = GetDlgCtrlID(c);
            // Ids below 1000, such as IDOK, do not mark a dialog as ours, nor do 0xFFFF and 1088.
            // One control in the remaining range is enough to rule the dialog out.
            if (id >= 1000 && id < 0xFFFF && id != 1088) ours = true;
          }
          if (!ours) return w;
        }
        return nullptr;
      },
      ms);
  // On time-out the info comes back with a null window and its other fields at their defaults.
  if (!info.window) return info;
  info.title = windowText(info.window);
  info.owner = GetWindow(info.window, GW_OWNER);
  std::vector<HWND> children;
  EnumChildWindows(info.window, collectChildren, reinterpret_cast<LPARAM>(&children));
  for (HWND c : children) {
    std::string cls = windowClass(c);
    int id = GetDlgCtrlID(c);
    if (cls == "Button" && isVisible(c)) info.buttons.push_back(id);
    if (cls == "Static") {
      LONG style = GetWindowLongA(c, GWL_STYLE);
      if ((style & SS_TYPEMASK) == SS_ICON) {
        if (isVisible(c) && SendMessageA(c, STM_GETICON, 0, 0)) info.hasIcon = true;
      } else {
        std::string t = windowText(c);
        // The longest static text is taken as the message, so an empty or shorter label cannot
        // replace it.
        if (t.size() > info.text.size()) info.text = t;
      }
    }
  }
  return info;
}

void answerMessageBox(const MessageBoxInfo& box, int buttonId) {
  // Posts the notification a pressed button would send to its dialog: the id in the low word,
  // BN_CLICKED in the high word.
  PostMessageA(box.window, WM_COMMAND, MAKEWPARAM(buttonId, BN_CLICKED), 0);
}

void click(HWND button) { PostMessageA(button, BM_CLICK, 0, 0); }

void setText(HWND edit, const std::string& text) {
  DWORD_PTR r = 0;
  SendMessageTimeoutA(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()), SMTO_ABORTIFHUNG, kMessageTimeout, &r);
}

void postClose(HWND window) { PostMessageA(window, WM_CLOSE, 0, 0); }

void sendSysCommand(HWND window, WPARAM command) { PostMessageA(window, WM_SYSCOMMAND, command, 0); }

RemoteTreeView::RemoteTreeView(HWND tree) : tree_(tree) {
  DWORD pid = 0;
  GetWindowThreadProcessId(tree, &pid);
  // These rights cover reserving, writing and reading the block; the messages themselves go
  // through the window handle.
  process_ = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid);
  if (!process_) throw std::runtime_error("cannot open the tree's process (error " + std::to_string(GetLastError()) + ")");
  remote_ = static_cast<char*>(VirtualAllocEx(process_, nullptr, kRemoteSize, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
  if (!remote_) throw std::runtime_error("cannot reserve memory in the tree's process");
}

RemoteTreeView::~RemoteTreeView() {
  // Must come before CloseHandle, since freeing the block needs the process handle. MEM_RELEASE
  // requires a size of 0.
  if (remote_) VirtualFreeEx(process_, remote_, 0, MEM_RELEASE);
  if (process_) CloseHandle(process_);
}

HTREEITEM RemoteTreeView::next(HTREEITEM item, UINT how) const {
  DWORD_PTR r = 0;
  SendMessageTimeoutA(tree_, TVM_GETNEXTITEM, how, reinterpret_cast<LPARAM>(item), SMTO_ABORTIFHUNG, kMessageTimeout, &r);
  return reinterpret_cast<HTREEITEM>(r);
}

// Copies a request into the block, has the tree fill it in and copies it back. The struct holds
// pointers in the driver's own layout, so both processes must have the same pointer size. text and
// state are written only on success.
bool RemoteTreeView::getItem(HTREEITEM item, UINT mask, std::string* text, UINT* state) const {
  // The item at the start of the block, its text buffer behind it.
  constexpr size_t kTextOffset = 256;
  TVITEMA tv = {};
  tv.mask = mask | TVIF_HANDLE;
  tv.hItem = item;
  tv.stateMask = 0xFFFFFFFFu;
  tv.pszText = remote_ + kTextOffset;
  tv.cchTextMax = static_cast<int>(kRemoteSize - kTextOffset);
  if (!WriteProcessMemory(process_, remote_, &tv, sizeof tv, nullptr)) return false;
  DWORD_PTR r = 0;
  if (!SendMessageTimeoutA(tree_, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(remote_), SMTO_ABORTIFHUNG, kMessageTimeout, &r) || !r)
    return false;
  if (!ReadProcessMemory(process_, remote_, &tv, sizeof tv, nullptr)) return false;
  if (state) *state = tv.state;
  if (text) {
    // One byte more than is read, so the text is terminated even if all 3840 bytes are filled.
    std::vector<char> buffer(kRemoteSize - kTextOffset + 1, '\0');
    // The tree may hand back a pointer of its own instead of filling the buffer.
    if (!ReadProcessMemory(process_, tv.pszText, buffer.data(), buffer.size() - 1, nullptr)) return false;
    *text = buffer.data();
  }
  return true;
}

// Gives an empty string when the item cannot be read, just as for an item without text.
std::string RemoteTreeView::text(HTREEITEM item) const {
  std::string t;
  getItem(item, TVIF_TEXT, &t, nullptr);
  return t;
}

UINT RemoteTreeView::state(HTREEITEM item) const {
  UINT s = 0;
  getItem(item, TVIF_STATE, nullptr, &s);
  return s;
}

std::vector<std::string> RemoteTreeView::childTexts(HTREEITEM item) const {
  std::vector<std::string> texts;
  // A null item has no TVGN_CHILD, so the top level is entered through TVGN_ROOT.
  for (HTREEITEM c = next(item, item ? TVGN_CHILD : TVGN_ROOT); c; c = next(c, TVGN_NEXT)) texts.push_back(text(c));
  return texts;
}

HTREEITEM RemoteTreeView::find(HTREEITEM parent, const std::string& part) const {
  for (HTREEITEM c = next(parent, parent ? TVGN_CHILD : TVGN_ROOT); c; c = next(c, TVGN_NEXT)) {
    if (text(c).find(part) != std::string::npos) return c;
  }
  return nullptr;
}

std::vector<std::string> RemoteTreeView::selectionChain() const {
  std::vector<std::string> chain;
  // Walks from the selected item up to its root and inserts each text at the front, which turns
  // the order round.
  for (HTREEITEM i = selected(); i; i = next(i, TVGN_PARENT)) chain.insert(chain.begin(), text(i));
  return chain;
}

POINT RemoteTreeView::itemCentre(HTREEITEM item) const {
  // TVM_GETITEMRECT takes the item in the rectangle it fills.
  RECT r = {};
  std::memcpy(&r, &item, sizeof item);
  POINT centre = {-1, -1};
  if (!WriteProcessMemory(process_, remote_, &r, sizeof r, nullptr)) return centre;
  DWORD_PTR ok = 0;
  // TRUE asks for the rectangle of the text alone instead of the whole row. The tree answers FALSE
  // for an item that is not visible, and the caller then gets (-1, -1).
  if (!SendMessageTimeoutA(tree_, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(remote_), SMTO_ABORTIFHUNG, kMessageTimeout, &ok) ||
      !ok || !ReadProcessMemory(process_, remote_, &r, sizeof r, nullptr))
    return centre;
  centre = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  ClientToScreen(tree_, &centre);
  return centre;
}

void clickAt(POINT p) {
  SetCursorPos(p.x, p.y);
  // Each event carries the point itself, so no earlier pointer motion still on its way can
  // move the click elsewhere.
  const LONG x = MulDiv(p.x, 65535, GetSystemMetrics(SM_CXSCREEN) - 1);
  const LONG y = MulDiv(p.y, 65535, GetSystemMetrics(SM_CYSCREEN) - 1);
  INPUT in[3] = {};
  const DWORD flags[] = {MOUSEEVENTF_MOVE, MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP};
  for (int i = 0; i < 3; ++i) {
    in[i].type = INPUT_MOUSE;
    in[i].mi.dx = x;
    in[i].mi.dy = y;
    in[i].mi.dwFlags = flags[i] | MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
  }
  SendInput(3, in, sizeof(INPUT));
}

RgbImage screenshotRect(const RECT& r) {
  RgbImage img;
  img.width = r.right - r.left;
  img.height = r.bottom - r.top;
  if (img.width <= 0 || img.height <= 0) return img;
  HDC screen = GetDC(nullptr);
  HDC mem = CreateCompatibleDC(screen);
  BITMAPINFO bi = {};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = img.width;
  // A negative height makes the bitmap top-down, so its first row is the top one, as the copy loop
  // below expects.
  bi.bmiHeader.biHeight = -img.height;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP dib = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(mem, dib);
  BitBlt(mem, 0, 0, img.width, img.height, screen, r.left, r.top, SRCCOPY);
  // Finishes any batched drawing before the bitmap's memory is read directly.
  GdiFlush();
  img.pixels.resize(static_cast<size_t>(img.width) * img.height * 3);
  const auto* src = static_cast<const uint8_t*>(bits);
  for (size_t i = 0; i < static_cast<size_t>(img.width) * img.height; ++i) {
    // The 32-bit pixels lie in memory as blue, green, red and an unused byte; the image wants red,
    // green, blue. At 32 bits per pixel the rows have no padding, so one running index covers them
    // all.
    img.pixels[i * 3] = src[i * 4 + 2];
    img.pixels[i * 3 + 1] = src[i * 4 + 1];
    img.pixels[i * 3 + 2] = src[i * 4];
  }
  // A bitmap cannot be deleted properly while it is selected into a device context, so the old one
  // goes back first.
  SelectObject(mem, old);
  DeleteObject(dib);
  DeleteDC(mem);
  ReleaseDC(nullptr, screen);
  return img;
}

RgbImage screenshot(HWND window) { return screenshotRect(windowRect(window)); }

UINT displayDpi() {
  HDC dc = GetDC(nullptr);
  int dpi = GetDeviceCaps(dc, LOGPIXELSY);
  ReleaseDC(nullptr, dc);
  return static_cast<UINT>(dpi);
}

// MulDiv rounds to the nearest: 75 at 120 DPI is 93.75 and gives 94.
int atDisplayScale(int value) { return MulDiv(value, static_cast<int>(displayDpi()), 96); }

std::string scaledShotName(const std::string& name) {
  UINT dpi = displayDpi();
  if (dpi == 96) return name;
  size_t dot = name.rfind('.');
  std::string suffix = "-" + std::to_string(dpi) + "dpi";
  // The suffix goes before the last dot, or at the end of a name that has none.
  return dot == std::string::npos ? name + suffix : name.substr(0, dot) + suffix + name.substr(dot);
}

bool waitIdle(HWND window, DWORD ms) {
  DWORD_PTR r = 0;
  // WM_NULL does nothing in the window; an answer only shows that its thread is handling messages
  // again.
  return SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_NORMAL, ms, &r) != 0;
}

}  // namespace tw::test
