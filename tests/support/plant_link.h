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

// True when link now exists as a link to target.
inline bool plantLink(const std::string& target, const std::string& link) {
#ifdef _WIN32
  const std::string from = unixPathOf(target), at = unixPathOf(link);
  if (from.empty() || at.empty()) return false;
  // Wine does not wait for a Unix program's end: the program leaves a mark once the link is made
  // (a link leading nowhere shows in no listing), and the mark is awaited.
  const std::string mark = link + ".planted";
  std::string command = "/bin/sh -c \"ln -s -- \\\"$0\\\" \\\"$1\\\" && touch -- \\\"$1.planted\\\"\" \"" + from + "\" \"" +
                        at + "\"";
  STARTUPINFOA si = {};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi;
  if (!CreateProcessA("Z:\\bin\\sh", &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
    return false;
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
  for (int i = 0; i < 3000 && !fileExists(mark); ++i) Sleep(10);
  return DeleteFileA(mark.c_str()) != 0;
#else
  std::string from = target, at = link;
  for (std::string* p : {&from, &at})
    for (char& c : *p)
      if (c == '\\') c = '/';
  return symlink(from.c_str(), at.c_str()) == 0;
#endif
}

}  // namespace tw::test
