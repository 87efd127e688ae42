/*
 * Runs an outside program for the packer and brings back its exit code and what it printed.
 * runChild takes one of two ways: an ordinary program gets pipes and CreateProcess, while an ELF
 * program of the host under Wine goes through Wine's own spawn call, with neither input nor
 * captured output. toolTakesInput makes that choice, and pathForTool applies the same test to
 * decide whether a file name has to be converted for the program. Both therefore need the very
 * program path that runChild will get.
 */
#include <windows.h>

#include <cstdlib>
#include <thread>

#include "child_process.h"
#include "util/file_io.h"

namespace tw::twpack {

namespace {

// Owns one handle and closes it once: reset() may be called early, and the destructor then finds
// null and does nothing. Do not copy one, as both copies would close the same handle.
struct Handle {
  HANDLE h = nullptr;
  ~Handle() { reset(); }
  void reset() {
    if (h) CloseHandle(h);
    h = nullptr;
  }
};

// One argument as the C runtime's parser splits it back: quotes around, backslashes doubled
// only where a quote follows them.
std::string quoted(const std::string& arg) {
  // An empty argument needs its quotes, or it would vanish from the command line.
  if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos) return arg;
  std::string q = "\"";
  size_t slashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++slashes;
      continue;
    }
    // Before a quote, each backslash is doubled and one more escapes the quote itself: a\"b
    // becomes "a\\\"b". Before any other character the held-back backslashes go out as they came.
    if (c == '"') q.append(slashes * 2 + 1, '\\');
    else q.append(slashes, '\\');
    slashes = 0;
    q += c;
  }
  q.append(slashes * 2, '\\');
  return q + "\"";
}

std::string searched(const std::string& name, const char* extension) {
  char buffer[MAX_PATH];
  DWORD n = SearchPathA(nullptr, name.c_str(), extension, sizeof buffer, buffer, nullptr);
  // When the buffer is too small, SearchPathA returns the size it needs, so a count at or above
  // the buffer's size means no usable path and gives an empty string.
  return n > 0 && n < sizeof buffer ? std::string(buffer, n) : std::string();
}

bool underWine() {
  HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

// One of the host's programs, which Wine starts as it is: an ELF file, not a PE one.
bool isHostProgram(const std::string& program) {
  File f;
  if (!f.tryOpen(program, OpenMode::Read)) return false;
  char magic[4] = {};
  return f.readUpTo(magic, 4) == 4 && magic[0] == 0x7f && magic[1] == 'E' && magic[2] == 'L' && magic[3] == 'F';
}

// The host's path of a file, by Wine's own conversion (the folder must exist).
std::string pathForHost(const std::string& path) {
  using ToUnix = char*(__cdecl*)(const wchar_t*);
  HMODULE kernel = GetModuleHandleA("kernel32.dll");
  auto toUnix = kernel ? reinterpret_cast<ToUnix>(reinterpret_cast<void*>(GetProcAddress(kernel, "wine_get_unix_file_name"))) : nullptr;
  if (!toUnix) return path;
  char full[MAX_PATH];
  DWORD n = GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
  if (n == 0 || n >= sizeof full) return path;
  wchar_t wide[MAX_PATH];
  if (!MultiByteToWideChar(CP_ACP, 0, full, -1, wide, MAX_PATH)) return path;
  char* unix = toUnix(wide);
  if (!unix) return path;
  std::string converted = unix;
  // Wine allocates the result on the process heap, so it is copied first and then freed there.
  HeapFree(GetProcessHeap(), 0, unix);
  return converted;
}


// Wine's own way to start a host program and wait for it: the handle CreateProcess gives for
// one does not wait, and the program's standard streams stay those of the host.
ChildResult runHostProgram(const std::string& program, const std::vector<std::string>& args) {
  using Spawn = LONG(__cdecl*)(char* const*, int);
  HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  auto spawn = ntdll ? reinterpret_cast<Spawn>(reinterpret_cast<void*>(GetProcAddress(ntdll, "__wine_unix_spawnvp"))) : nullptr;
  if (!spawn) throw IoError(IoErrorKind::Failed, program, "cannot start " + program + " under this Wine");
  std::vector<std::string> words = {pathForHost(program)};
  words.insert(words.end(), args.begin(), args.end());
  // argv points into the strings of words, so words must not change from here until spawn returns.
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  ChildResult result;
  // Only the exit code is filled in; output stays empty, because the program writes to the host's
  // streams.
  result.exitCode = static_cast<int>(spawn(argv.data(), 1));
  return result;
}

}  // namespace

// The environment variable wins and is returned without a look at whether the file exists. An
// empty result means that no tool was found.
std::string findTool(const std::string& name, const char* envName) {
  if (const char* set = std::getenv(envName); set && *set) return set;
  std::string found = searched(name, ".exe");
  if (found.empty() && underWine()) {
    // Wine starts the host's programs too; Debian puts its tools here.
    const std::string host = "Z:\\usr\\bin\\" + name;
    if (fileExists(host)) found = host;
  }
  return found;
}

bool toolTakesInput(const std::string& program) { return !(underWine() && isHostProgram(program)); }

const char* standardInputName() { return "-"; }

std::string pathForTool(const std::string& program, const std::string& path) {
  if (!underWine() || !isHostProgram(program)) return path;
  return pathForHost(path);
}


ChildResult runChild(const std::string& program, const std::vector<std::string>& args, const std::string& input) {
  if (!toolTakesInput(program)) return runHostProgram(program, args);
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  Handle inRead, inWrite, outRead, outWrite;
  if (!CreatePipe(&inRead.h, &inWrite.h, &inherit, 0) || !CreatePipe(&outRead.h, &outWrite.h, &inherit, 0))
    throw IoError(IoErrorKind::Failed, program, "cannot make a pipe for " + program, GetLastError());
  // The child must not inherit our ends. With a copy of inWrite it would keep its own input open
  // and wait forever for the end of it.
  SetHandleInformation(inWrite.h, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(outRead.h, HANDLE_FLAG_INHERIT, 0);
  std::string line = quoted(program);
  for (const std::string& a : args) line += " " + quoted(a);
  STARTUPINFOA si = {};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = inRead.h;
  si.hStdOutput = outWrite.h;
  // Errors share the pipe of the normal output, so result.output holds both.
  si.hStdError = outWrite.h;
  PROCESS_INFORMATION pi = {};
  if (!CreateProcessA(program.c_str(), line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr, &si,
                      &pi))
    throw IoError(IoErrorKind::Failed, program, "cannot start " + program, GetLastError());
  Handle process{pi.hProcess};
  CloseHandle(pi.hThread);
  // The child has its own copies now. As long as outWrite stayed open here, the read loop below
  // would never see the end of the output.
  inRead.reset();
  outWrite.reset();
  // Input is written on a second thread while this one reads. On a single thread both sides could
  // block, each waiting for the other to empty a full pipe. Closing inWrite tells the child that
  // its input is complete; a failed write, as when the child ends early, just stops the loop.
  std::thread writer([&inWrite, &input] {
    DWORD done = 0;
    while (done < input.size()) {
      DWORD n = 0;
      if (!WriteFile(inWrite.h, input.data() + done, static_cast<DWORD>(input.size() - done), &n, nullptr) || n == 0)
        break;
      done += n;
    }
    inWrite.reset();
  });
  ChildResult result;
  char buffer[4096];
  for (;;) {
    DWORD n = 0;
    if (!ReadFile(outRead.h, buffer, sizeof buffer, &n, nullptr) || n == 0) break;
    result.output.append(buffer, n);
  }
  // The writer uses inWrite and input by reference, so it has to end before this function returns.
  writer.join();
  WaitForSingleObject(process.h, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(process.h, &code);
  result.exitCode = static_cast<int>(code);
  return result;
}

}  // namespace tw::twpack
