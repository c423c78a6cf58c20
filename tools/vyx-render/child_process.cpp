#include "tools/vyx-render/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace vyxrender {

// A child still running when its owner goes was abandoned by a failed run:
// it is stopped at once, so that it neither goes on writing nor reports the
// pipe closed under it after vyx-render's own message.
ChildProcess::~ChildProcess() {
  if (pid_ > 0) kill(pid_, SIGKILL);
  wait();
}

bool ChildProcess::start(const std::vector<std::string>& argv, Pipe pipe, std::string& error, bool captureErrors) {
  notFound_ = false;
  int fds[2] = {-1, -1};
  int errorFds[2] = {-1, -1};
  // Close-on-exec, so that no other child inherits these pipes and keeps
  // them open after we close our end; dup2 in the child clears the flag.
  if ((pipe != Pipe::kNone && pipe2(fds, O_CLOEXEC) != 0) || (captureErrors && pipe2(errorFds, O_CLOEXEC) != 0)) {
    error = std::string("cannot create a pipe: ") + std::strerror(errno);
    for (int fd : {fds[0], fds[1], errorFds[0], errorFds[1]})
      if (fd >= 0) close(fd);
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (pipe == Pipe::kToChild) posix_spawn_file_actions_adddup2(&actions, fds[0], STDIN_FILENO);
  if (pipe == Pipe::kFromChild) posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  if (captureErrors) posix_spawn_file_actions_adddup2(&actions, errorFds[1], STDERR_FILENO);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // We ignore SIGPIPE to report a dead encoder ourselves; the child gets the
  // default back, so a decoder whose reader has gone simply ends.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  pid_t pid = -1;
  const int status = posix_spawnp(&pid, args[0], &actions, &attributes, args.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (errorFds[1] >= 0) close(errorFds[1]);
  errorFd_ = errorFds[0];
  if (status != 0) {
    if (fds[0] >= 0) close(fds[0]);
    if (fds[1] >= 0) close(fds[1]);
    if (errorFd_ >= 0) close(errorFd_);
    errorFd_ = -1;
    notFound_ = status == ENOENT;
    error = "cannot run " + argv[0] + ": " + std::strerror(status);
    return false;
  }
  pid_ = pid;
  if (pipe == Pipe::kToChild) {
    close(fds[0]);
    pipeFd_ = fds[1];
  } else if (pipe == Pipe::kFromChild) {
    close(fds[1]);
    pipeFd_ = fds[0];
  }
  return true;
}

bool ChildProcess::writeAll(const void* data, std::size_t size) {
  const auto* bytes = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = write(pipeFd_, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;  // EPIPE: SIGPIPE is ignored by main
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

std::size_t ChildProcess::readFully(void* data, std::size_t size) {
  auto* bytes = static_cast<char*>(data);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = read(pipeFd_, bytes + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

std::string ChildProcess::readAll() {
  std::string text;
  char buffer[4096];
  for (;;) {
    const std::size_t n = readFully(buffer, sizeof buffer);
    text.append(buffer, n);
    if (n < sizeof buffer) return text;
  }
}

std::string ChildProcess::readErrors() {
  std::string text;
  if (errorFd_ < 0) return text;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(errorFd_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  return text;
}

void ChildProcess::closePipe() {
  if (pipeFd_ >= 0) close(pipeFd_);
  if (errorFd_ >= 0) close(errorFd_);
  pipeFd_ = errorFd_ = -1;
}

int ChildProcess::wait() {
  closePipe();
  if (pid_ <= 0) return -1;
  int status = 0;
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

}  // namespace vyxrender
