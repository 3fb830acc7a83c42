#include "host/capture/child_process.hpp"

#include <fcntl.h>
#include <signal.h>
#ifndef __EMSCRIPTEN__
#include <sys/prctl.h>
#endif
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

namespace halcyone {

pid_t spawn_process(const std::vector<std::string>& args, int input, const std::string& log,
                    std::string& error, const std::string& directory) {
#ifdef __EMSCRIPTEN__
  // A page starts no processes: told as on a machine without the program.
  (void)input, (void)log, (void)directory;
  error = "cannot run " + args[0] + " (" + std::string(std::strerror(ENOSYS)) + ")";
  return -1;
#else
  // Everything the child needs is made before the fork: after it, only system calls.
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  int report[2];  // the child's exec failure, as its errno; closed by a successful exec
  if (::pipe2(report, O_CLOEXEC) != 0) {
    error = "cannot run " + args[0] + " (" + std::string(std::strerror(errno)) + ")";
    return -1;
  }
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(report[0]);
    // A child must not outlive this process, even one killed with SIGKILL: a renderer ends
    // cleanly on SIGTERM and takes its encoder with it.
    if (::prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || ::getppid() != parent) ::_exit(127);
    const int in = input >= 0 ? input : ::open("/dev/null", O_RDONLY);
    const int out = ::open("/dev/null", O_WRONLY);
    const int err = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    int failed = 0;
    if (in < 0 || out < 0 || err < 0 || ::dup2(in, STDIN_FILENO) < 0 ||
        ::dup2(out, STDOUT_FILENO) < 0 || ::dup2(err, STDERR_FILENO) < 0 ||
        (!directory.empty() && ::chdir(directory.c_str()) != 0)) {
      failed = errno;
    } else {
      ::execvp(argv[0], argv.data());
      failed = errno;
    }
    [[maybe_unused]] const ssize_t told = ::write(report[1], &failed, sizeof failed);
    ::_exit(127);
  }
  ::close(report[1]);
  if (pid < 0) {
    error = "cannot run " + args[0] + " (" + std::string(std::strerror(errno)) + ")";
    ::close(report[0]);
    return -1;
  }
  int failed = 0;
  ssize_t got;
  while ((got = ::read(report[0], &failed, sizeof failed)) < 0 && errno == EINTR) {
  }
  ::close(report[0]);
  if (got == static_cast<ssize_t>(sizeof failed)) {
    wait_for(pid);
    error = "cannot run " + args[0] + " (" + std::string(std::strerror(failed)) + ")";
    return -1;
  }
  return pid;
#endif
}

int wait_for(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string last_line_of(const std::string& path) {
  std::ifstream in(path);
  std::string line, last;
  while (std::getline(in, line)) {
    if (!line.empty()) last = line;
  }
  return last;
}

}  // namespace halcyone
