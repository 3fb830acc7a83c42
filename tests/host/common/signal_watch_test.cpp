#include "host/common/signal_watch.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace halcyone::host {
namespace {

using namespace std::chrono_literals;

TEST(SignalWatch, RecordsTheFirstStopSignal) {
  SignalWatch watch;
  EXPECT_EQ(SignalWatch::pending(), 0);
  raise(SIGTERM);
  EXPECT_EQ(SignalWatch::pending(), SIGTERM);
}

TEST(SignalWatchDeathTest, SecondStopSignalLeavesAtOnce) {
  EXPECT_EXIT(
      {
        SignalWatch watch;
        raise(SIGINT);
        raise(SIGTERM);
        std::this_thread::sleep_for(5s);
      },
      ::testing::ExitedWithCode(130), "");
}

// A pseudo-terminal put in raw mode, as the window program puts its terminal.
struct RawTerminal {
  RawTerminal() {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return;
    slave = ::open(ptsname(master), O_RDWR | O_NOCTTY);
    if (slave < 0 || tcgetattr(slave, &saved) != 0) return;
    termios raw = saved;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    ok = tcsetattr(slave, TCSANOW, &raw) == 0;
  }
  ~RawTerminal() {
    if (slave >= 0) close(slave);
    if (master >= 0) close(master);
  }
  bool cooked() const {
    termios now{};
    return tcgetattr(slave, &now) == 0 && (now.c_lflag & (ICANON | ECHO)) == (ICANON | ECHO);
  }
  int master = -1, slave = -1;
  termios saved{};
  bool ok = false;
};

// A crash leaves the terminal as it was found, and still ends the process by its signal, or by
// what handled the signal before (a sanitizer's report, in a sanitized build).
TEST(SignalWatchDeathTest, FatalSignalsRestoreTheTerminalFirst) {
  for (const int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) {
    RawTerminal terminal;
    ASSERT_TRUE(terminal.ok);
    ASSERT_FALSE(terminal.cooked());
    struct sigaction before {};
    sigaction(signal, nullptr, &before);
    const bool default_action = before.sa_handler == SIG_DFL && (before.sa_flags & SA_SIGINFO) == 0;
    const auto died = [signal, default_action](int status) {
      if (WIFSIGNALED(status)) return WTERMSIG(status) == signal;
      return !default_action && WIFEXITED(status) && WEXITSTATUS(status) != 0;
    };
    EXPECT_EXIT(
        {
          SignalWatch watch;
          watch.set_terminal(terminal.slave, &terminal.saved);
          if (signal == SIGABRT) std::abort();
          raise(signal);
          std::_Exit(0);
        },
        died, "")
        << strsignal(signal);
    EXPECT_TRUE(terminal.cooked()) << strsignal(signal);
  }
}

// Ctrl+Z gives the shell its terminal back before the process stops, and fg puts the raw mode
// back; an exit() from inside a library (Xlib's on a lost display) restores the terminal too.
TEST(SignalWatch, ASuspendRestoresTheTerminalAndAResumeMakesItRawAgain) {
  RawTerminal terminal;
  ASSERT_TRUE(terminal.ok);
  termios raw{};
  ASSERT_EQ(tcgetattr(terminal.slave, &raw), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // A group of its own whose parent is in another group of the session: one that SIGTSTP may
    // stop (the kernel leaves an orphaned group running), wherever the test runs.
    setpgid(0, 0);
    SignalWatch watch;
    watch.set_terminal(terminal.slave, &terminal.saved, &raw);
    raise(SIGTSTP);  // stopped here until the parent sends SIGCONT
    if (terminal.cooked()) _exit(2);
    std::exit(3);  // the restore registered at exit puts the terminal back
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, WUNTRACED), child);
  if (!WIFSTOPPED(status)) {
    // A process group without a parent in the session cannot be stopped by SIGTSTP.
    GTEST_SKIP() << "SIGTSTP does not stop a process here";
  }
  EXPECT_TRUE(terminal.cooked()) << "the terminal is restored while the process is stopped";
  kill(child, SIGCONT);
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 3) << "2: the raw mode was not put back after SIGCONT";
  EXPECT_TRUE(terminal.cooked()) << "exit() restores the terminal";
}

}  // namespace
}  // namespace halcyone::host
