/*
 * Runs a child program on POSIX with its input and its merged output and error connected to pipes,
 * and finds tools on PATH. runChild writes the input from a second thread while the calling thread
 * reads output to its end, then joins the writer and collects the exit status.
 */
#include "child_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "util/file_io.h"

extern char** environ;

namespace tw::twpack {

namespace {

struct Pipe {
  int fd[2] = {-1, -1};
  ~Pipe() {
    for (int f : fd)
      if (f >= 0) ::close(f);
  }
  // Setting -1 keeps the destructor from closing the number again, which by then may belong to
  // another open file.
  void closeEnd(int i) {
    if (fd[i] >= 0) ::close(fd[i]);
    fd[i] = -1;
  }
};

// Folders usually have the execute bit too, so the regular file test is needed.
bool isExecutable(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

std::string findTool(const std::string& name, const char* envName) {
  // A value set in the variable wins as it stands, without a check that it can be run.
  if (const char* set = std::getenv(envName); set && *set) return set;
  const char* path = std::getenv("PATH");
  std::string rest = path ? path : "/usr/bin:/bin";
  // For "/usr/bin:/bin" the first pass takes 0 to 8, the next starts at 9 and, finding no colon,
  // is the last.
  for (size_t start = 0;;) {
    size_t end = rest.find(':', start);
    std::string folder = rest.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!folder.empty() && isExecutable(folder + "/" + name)) return folder + "/" + name;
    if (end == std::string::npos) return {};
    start = end + 1;
  }
}

bool toolTakesInput(const std::string&) { return true; }

const char* standardInputName() { return "/dev/stdin"; }

std::string pathForTool(const std::string&, const std::string& path) {
  std::string p = path;
  for (char& c : p)
    if (c == '\\') c = '/';
  return p;
}

ChildResult runChild(const std::string& program, const std::vector<std::string>& args, const std::string& input) {
  Pipe in, out;
  // Close-on-exec leaves the child just the copies made by dup2. If it inherited the write end of
  // its own input, it would never see that input end.
  if (::pipe2(in.fd, O_CLOEXEC) != 0 || ::pipe2(out.fd, O_CLOEXEC) != 0)
    throw IoError(IoErrorKind::Failed, program, "cannot make a pipe for " + program);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in.fd[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out.fd[1], 1);
  posix_spawn_file_actions_adddup2(&actions, out.fd[1], 2);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  // The error comes back as the return value, not in errno, hence strerror(failed) below.
  int failed = ::posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0)
    throw IoError(IoErrorKind::Failed, program, "cannot start " + program + ": " + std::strerror(failed));
  in.closeEnd(0);
  // While the parent held this write end, the read loop below would never reach end of file.
  out.closeEnd(1);
  // The input is small (a password), but a writer thread keeps a chatty child from ever
  // blocking on a full output pipe while we write.
  std::thread writer([&in, &input] {
    // A child that exits without reading then makes write fail, which ends the loop, instead of
    // killing this process. The setting is process-wide.
    std::signal(SIGPIPE, SIG_IGN);
    size_t done = 0;
    while (done < input.size()) {
      ssize_t n = ::write(in.fd[1], input.data() + done, input.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    in.closeEnd(1);
  });
  ChildResult result;
  char buffer[4096];
  for (;;) {
    ssize_t n = ::read(out.fd[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    result.output.append(buffer, static_cast<size_t>(n));
  }
  // The thread uses in and input by reference, so it must finish before they go away.
  writer.join();
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A normal exit with 3 gives 3; death by signal 9 gives 137, so it cannot pass for success.
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  return result;
}

}  // namespace tw::twpack
