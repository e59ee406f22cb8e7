/*
 * Starts a program, captures its first line and later ends it. The constructor does all the
 * starting: it opens a pipe, spawns the program with the write end, then reads into `line_` until
 * LF, end of output or a time-out. `pid_` above zero means a child is still to be reaped; stop(),
 * which the destructor also calls, relies on that.
 */
#include "support/process/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace support {

ChildProcess::ChildProcess(Options options) {
  int fds[2];
  if (pipe(fds) != 0) return;
  std::vector<std::string> args = std::move(options.args);
  if (args.empty()) {
    close(fds[0]);
    close(fds[1]);
    return;
  }
  if (options.line_on_extra_fd) {
    // Only an argument that is exactly "{fd}" changes: with write end 6 it becomes "6", a number
    // still valid in the child because pipe() descriptors survive exec.
    for (std::string& a : args)
      if (a == "{fd}") a = std::to_string(fds[1]);
  }
  std::vector<char*> argv;
  for (std::string& a : args)
    argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  if (options.line_on_extra_fd) {
    // The child must not hold the caller's output open: a test runner waits
    // for the end of its output.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  } else {
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  }
  if (options.stderr_path.empty()) {
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  } else {
    posix_spawn_file_actions_addopen(&actions, 2, options.stderr_path.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0644);
  }
  pid_t pid = -1;
  const int rc = options.search_path
                     ? posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ)
                     : posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // While this copy stayed open, a child's exit would never show as end of output.
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    return;
  }
  pid_ = pid;
  pollfd p{fds[0], POLLIN, 0};
  const int wait_ms = static_cast<int>(options.wait.count());
  while (poll(&p, 1, wait_ms) > 0) {
    char c = 0;
    if (read(fds[0], &c, 1) != 1 || c == '\n') break;
    line_.push_back(c);
  }
  close(fds[0]);
}

ChildProcess::~ChildProcess() {
  stop();
}

void ChildProcess::stop() {
  // kill() with -1 or 0 would signal whole groups of processes.
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  int status = 0;
  waitpid(pid_, &status, 0);
  pid_ = -1;
}

}  // namespace support
