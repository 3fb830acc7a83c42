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

}  // namespace
}  // namespace halcyone::host
