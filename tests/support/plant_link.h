// A link planted as another user of the machine would plant one: a symbolic link of the host's
// file system. Natively symlink(); under Wine a Unix link in the prefix, made by the host's ln
// (Wine starts Unix programs), which Wine shows as the plain file or folder it leads to. The
// target need not exist.
#pragma once

#include <string>

#ifdef _WIN32
#include <windows.h>

#include <vector>
#else
#include <unistd.h>
#endif

#include "util/file_io.h"

namespace tw::test {

#ifdef _WIN32
// The Unix path Wine maps a Windows path to; empty when not under Wine.
inline std::string unixPathOf(const std::string& path) {
  using ToUnix = char*(CDECL*)(const wchar_t*);
  auto toUnix = reinterpret_cast<ToUnix>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
  if (!toUnix) return std::string();
  std::vector<wchar_t> wide(path.size() + 1);
  MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide.data(), static_cast<int>(wide.size()));
  char* unix = toUnix(wide.data());
  if (!unix) return std::string();
  std::string out = unix;
  HeapFree(GetProcessHeap(), 0, unix);
  return out;
}
#endif

#ifdef _WIN32
// Runs a shell script on the host with two arguments ($0, $1: Windows paths, handed over as the
// Unix paths Wine maps them to) and waits for it. Wine does not wait for a Unix program's end:
// the script leaves a mark beside $1 when it succeeded, and the mark is awaited.
inline bool onHost(const std::string& script, const std::string& first, const std::string& second) {
  const std::string a = unixPathOf(first), b = unixPathOf(second);
  if (a.empty() || b.empty()) return false;
  const std::string mark = second + ".done";
  std::string command = "/bin/sh -c \"" + script + " && touch -- \\\"$1.done\\\"\" \"" + a + "\" \"" + b + "\"";
  STARTUPINFOA si = {};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi;
  if (!CreateProcessA("Z:\\bin\\sh", &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
    return false;
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
  for (int i = 0; i < 3000 && !fileExists(mark); ++i) Sleep(10);
  return DeleteFileA(mark.c_str()) != 0;
}
#endif

// True when link now exists as a link to target.
inline bool plantLink(const std::string& target, const std::string& link) {
#ifdef _WIN32
  return onHost("ln -s -- \\\"$0\\\" \\\"$1\\\"", target, link);
#else
  std::string from = target, at = link;
  for (std::string* p : {&from, &at})
    for (char& c : *p)
      if (c == '\\') c = '/';
  return symlink(from.c_str(), at.c_str()) == 0;
#endif
}

// Removes a link itself (under Wine the host does it: nothing in Win32 can there).
inline bool removeLink(const std::string& link) {
#ifdef _WIN32
  return onHost("rm -f -- \\\"$1\\\"", link, link);
#else
  std::string at = link;
  for (char& c : at)
    if (c == '\\') c = '/';
  return unlink(at.c_str()) == 0;
#endif
}

// A link planted for one case and removed when it ends.
class PlantedLink {
 public:
  PlantedLink(const std::string& target, const std::string& link) : link_(link), ok_(plantLink(target, link)) {}
  ~PlantedLink() {
    if (ok_) removeLink(link_);
  }
  PlantedLink(const PlantedLink&) = delete;
  PlantedLink& operator=(const PlantedLink&) = delete;
  bool ok() const { return ok_; }

 private:
  std::string link_;
  bool ok_;
};

}  // namespace tw::test
