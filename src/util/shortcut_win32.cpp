/*
 * Writes and reads shell links through one COM object seen by two interfaces: IShellLinkA holds
 * the fields, IPersistFile moves them to or from disk. Writing sets the fields before Save, and
 * reading calls Load before any getter. ComRef releases both interfaces on every return path.
 */
#include "util/shortcut_win32.h"

#include <shlobj.h>
#include <shobjidl.h>

namespace tw::win32 {

namespace {

// Releases a COM interface when it goes out of scope.
template <typename T>
class ComRef {
 public:
  ComRef() = default;
  ~ComRef() {
    if (p_) p_->Release();
  }
  // A copy would release the same interface twice, since no AddRef is made.
  ComRef(const ComRef&) = delete;
  ComRef& operator=(const ComRef&) = delete;
  T** put() { return &p_; }
  void** putVoid() { return reinterpret_cast<void**>(&p_); }
  T* operator->() const { return p_; }

 private:
  T* p_ = nullptr;
};

bool toWide(const std::string& text, WCHAR (&out)[MAX_PATH]) {
  if (text.empty()) return false;
  // The -1 makes the count include the terminating zero, so at most 259 wide characters of name
  // fit. A longer name makes the call return 0.
  int n = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, out, MAX_PATH);
  return n > 0;
}

}  // namespace

HRESULT createShortcut(const std::string& linkFile, const Shortcut& s) {
  WCHAR wideName[MAX_PATH];
  if (!toWide(linkFile, wideName)) return E_INVALIDARG;
  ComRef<IShellLinkA> link;
  HRESULT hr = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA, link.putVoid());
  if (FAILED(hr)) return hr;
  link->SetPath(s.target.c_str());
  link->SetArguments(s.arguments.c_str());
  if (!s.workingFolder.empty()) link->SetWorkingDirectory(s.workingFolder.c_str());
  if (!s.iconFile.empty()) link->SetIconLocation(s.iconFile.c_str(), s.iconIndex);
  link->SetDescription(s.description.c_str());
  ComRef<IPersistFile> file;
  // This is a second interface on the same object, so Save sees the fields set above.
  hr = link->QueryInterface(IID_IPersistFile, file.putVoid());
  if (FAILED(hr)) return hr;
  return file->Save(wideName, TRUE);
}

std::optional<Shortcut> readShortcut(const std::string& linkFile) {
  WCHAR wideName[MAX_PATH];
  if (!toWide(linkFile, wideName)) return std::nullopt;
  ComRef<IShellLinkA> link;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA, link.putVoid())))
    return std::nullopt;
  ComRef<IPersistFile> file;
  if (FAILED(link->QueryInterface(IID_IPersistFile, file.putVoid()))) return std::nullopt;
  if (FAILED(file->Load(wideName, STGM_READ))) return std::nullopt;
  Shortcut s;
  char buffer[INFOTIPSIZE + MAX_PATH];
  // The getter is the argument, so it has filled the buffer by the time this body copies it.
  auto text = [&buffer](HRESULT hr) { return SUCCEEDED(hr) ? std::string(buffer) : std::string(); };
  // Cleared before each getter, so one that succeeds without writing gives an empty string and not
  // the previous field's text.
  buffer[0] = '\0';
  // SLGP_RAWPATH can return environment variables unexpanded.
  s.target = text(link->GetPath(buffer, MAX_PATH, nullptr, SLGP_RAWPATH));
  buffer[0] = '\0';
  s.arguments = text(link->GetArguments(buffer, sizeof buffer));
  buffer[0] = '\0';
  s.workingFolder = text(link->GetWorkingDirectory(buffer, sizeof buffer));
  buffer[0] = '\0';
  s.description = text(link->GetDescription(buffer, sizeof buffer));
  buffer[0] = '\0';
  int index = 0;
  s.iconFile = text(link->GetIconLocation(buffer, sizeof buffer, &index));
  s.iconIndex = index;
  return s;
}

}  // namespace tw::win32
