/*
 * Feeds bytes through pipes to a KeyReader and checks the character and scan code pairs that come
 * out, then uses a pseudo-terminal to check that Terminal switches the modes and puts them back
 * when it is destroyed. The table tests go through read_all, which closes the write end first so
 * that the reader meets the end of its input. The timeout and wake tests drive a reader directly,
 * because they need an input that stays open.
 */
#include "host/sdl/terminal.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace halcyone::sdl {
namespace {

struct Pipe {
  Pipe() { EXPECT_EQ(pipe(fd), 0); }
  ~Pipe() {
    for (int f : fd) {
      if (f >= 0) close(f);
    }
  }
  void put(const std::string& bytes) { write_all(fd[1], bytes); }
  void close_write() {
    close(fd[1]);
    fd[1] = -1;
  }
  // A value of -1 marks an end already closed, so the destructor does not close the same
  // descriptor number twice.
  int fd[2] = {-1, -1};
};

using Keys = std::vector<std::pair<int, int>>;  // character, scan code

// Every key in the bytes, up to the end of the input.
Keys read_all(const std::string& input, bool terminal) {
  Pipe in, wake;
  in.put(input);
  in.close_write();
  KeyReader reader(in.fd[0], terminal, wake.fd[0], std::chrono::milliseconds(30));
  Keys keys;
  // Input may end with an empty result or with a HostStop of status 2; either way the keys read so
  // far are returned.
  try {
    for (;;) {
      const auto k = reader.next();
      if (!k) break;
      keys.emplace_back(k->ascii, k->scan);
    }
  } catch (const pc::HostStop& end) {
    EXPECT_EQ(end.status, 2);
    EXPECT_FALSE(end.message.empty());
  }
  return keys;
}

TEST(KeyReader, TerminalSequencesAreOneKeyEach) {
  struct Case {
    std::string input;
    Keys keys;
  };
  // A modifier parameter does not change the key: 1;5B gives the same pair as a plain cursor down.
  // An unknown sequence such as 999~ is used up whole and gives one 0, 0 pair, not a key for each
  // of its bytes.
  const Case cases[] = {
      {"14", {{'1', 0x02}, {'4', 0x05}}},
      {"\x1bOq\x1bOp\x1bOy", {{'1', 0x4F}, {'0', 0x52}, {'9', 0x49}}},  // keypad, application mode
      {"\x1bOM", {{0x0D, 0xE0}}},                                       // keypad Enter
      {"\r", {{0x0D, 0x1C}}},
      {"\x1b[A\x1b[1;5B\x1bOD", {{0xE0, 0x48}, {0xE0, 0x50}, {0xE0, 0x4B}}},
      {"\x1b[3~\x1b[15~\x1b[24~", {{0xE0, 0x53}, {0x00, 0x3F}, {0x00, 0x86}}},
      {"\x1b[[B\x1bOP", {{0x00, 0x3C}, {0x00, 0x3B}}},  // F2 (Linux console), F1
      {"\x7f", {{0x08, 0x0E}}},
      {"\x1b", {{0x1B, 0x01}}},  // Esc alone, at the end of the input
      {"\x1b\x1b", {{0x1B, 0x01}, {0x1B, 0x01}}},
      {"\x1bx", {{0x00, 0x2D}}},  // Alt+X
      {"\x1b[999~", {{0x00, 0x00}}},
  };
  for (const Case& c : cases) EXPECT_EQ(read_all(c.input, true), c.keys) << c.input;
}

// Without a terminal no sequence is put together: Esc, [ and A stay three keys.
TEST(KeyReader, PipedInputIsOneKeyPerByte) {
  EXPECT_EQ(read_all("2\x1b[A\n", false),
            (Keys{{'2', 0x03}, {0x1B, 0x01}, {'[', 0x1A}, {'A', 0x1E}, {'\n', 0x1C}}));
}

TEST(KeyReader, EscapeAloneArrivesAfterTheTimeout) {
  Pipe in, wake;
  KeyReader reader(in.fd[0], true, wake.fd[0], std::chrono::milliseconds(30));
  in.put("\x1b");
  const auto k = reader.next();  // the input stays open: only the timeout tells
  ASSERT_TRUE(k);
  EXPECT_EQ(k->scan, 0x01);
}

TEST(KeyReader, WakeEndsTheWait) {
  Pipe in, wake;
  // The input is open and empty, so only the byte in the wake pipe can end this wait.
  KeyReader reader(in.fd[0], true, wake.fd[0]);
  wake.put("x");
  EXPECT_FALSE(reader.next());
}

TEST(Terminal, RawModeAndBack) {
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  termios before{};
  ASSERT_EQ(tcgetattr(slave, &before), 0);
  {
    Terminal terminal(slave);
    ASSERT_TRUE(terminal.is_tty());
    ASSERT_NE(terminal.saved(), nullptr);
    termios raw{};
    ASSERT_EQ(tcgetattr(slave, &raw), 0);
    EXPECT_EQ(raw.c_lflag & (ICANON | ECHO), 0u);
    EXPECT_NE(raw.c_lflag & ISIG, 0u);  // Ctrl+C still interrupts
    EXPECT_EQ(raw.c_iflag & (ICRNL | IXON), 0u);
    EXPECT_EQ(raw.c_cc[VSUSP], before.c_cc[VSUSP]);  // Ctrl+Z still suspends
    ASSERT_NE(terminal.raw_modes(), nullptr);
    EXPECT_EQ(terminal.raw_modes()->c_lflag, raw.c_lflag);
    EXPECT_EQ(raw.c_oflag, before.c_oflag);
    // Typed but never read: dropped at the restore, so that the shell does not get it.
    write_all(master, "ls\r");
    // Gives the typed bytes time to reach the slave side before the destructor runs; otherwise the
    // poll below could find nothing for the wrong reason.
    usleep(20'000);
  }
  termios after{};
  ASSERT_EQ(tcgetattr(slave, &after), 0);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_cflag, before.c_cflag);
  EXPECT_EQ(0, memcmp(after.c_cc, before.c_cc, sizeof before.c_cc));
  pollfd p{slave, POLLIN, 0};
  EXPECT_EQ(poll(&p, 1, 50), 0);
  close(master);
  close(slave);
}

TEST(Terminal, LeavesAPipeAlone) {
  Pipe in;
  Terminal terminal(in.fd[0]);
  EXPECT_FALSE(terminal.is_tty());
  EXPECT_EQ(terminal.saved(), nullptr);
}

}  // namespace
}  // namespace halcyone::sdl
