// The backend over pipes: what a piped run reads and leaves as transcript,
// and the terminal's keys and line editing driven without a terminal.
#include "console/fd_backend.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace zephran::console {
namespace {

// Two pipes stand in for the devices. The test writes to keyboard_[1] and the backend reads
// keyboard_[0]; the backend writes to screen_[1] and the test reads screen_[0]. One thread does
// both, so input must be typed, or ended, before the call that reads it, which would otherwise
// block.
class PipedBackend : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(pipe(keyboard_), 0);
    ASSERT_EQ(pipe(screen_), 0);
    // The backend's end stays open, so a blocking read in written() would hang once the pipe is
    // empty; this way it fails and ends the loop.
    fcntl(screen_[0], F_SETFL, O_NONBLOCK);
  }
  void TearDown() override {
    for (const int fd : {keyboard_[0], keyboard_[1], screen_[0], screen_[1]}) {
      if (fd >= 0) close(fd);
    }
  }

  FdBackend backend(Modes modes) { return FdBackend(keyboard_[0], screen_[1], modes); }

  void type(const std::string& bytes) {
    ASSERT_EQ(write(keyboard_[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  void end_input() {
    close(keyboard_[1]);
    // Keeps TearDown from closing the same number twice.
    keyboard_[1] = -1;
  }
  // Everything written so far.
  std::string written() {
    // Reading drains the pipe, so each call returns only what came since the last one.
    std::string bytes;
    char chunk[4096];
    ssize_t count;
    while ((count = read(screen_[0], chunk, sizeof chunk)) > 0) bytes.append(chunk, static_cast<std::size_t>(count));
    return bytes;
  }
  std::string read_line_of(FdBackend& from, std::size_t max_chars = 38) {
    char buffer[64];
    // The filler shows whether line() stored anything: an untouched buffer reads back as 63 '#',
    // and the last byte is the terminator that bounds it.
    std::memset(buffer, '#', sizeof buffer);
    buffer[sizeof buffer - 1] = '\0';
    from.line(buffer, max_chars);
    return buffer;
  }

  int keyboard_[2] = {-1, -1};
  int screen_[2] = {-1, -1};
};

// Both ends are pipes in either mode, so these flags alone choose between plain bytes with a
// transcript and decoded keys with escape sequences.
const Modes piped{false, false};
const Modes terminal{true, true};
const std::string untouched(63, '#');

// Moves become line feeds and blanks: row 8, column 27 is 7 feeds and 26 blanks. "An" ends before
// column 28, so column 40 takes 12 more. Output can't go back up, so the move from row 10 to row 9
// starts a new line, as does a clear after text.
TEST_F(PipedBackend, ATranscriptLaysTextOutAsOnTheScreen) {
  FdBackend console = backend(piped);
  console.clear();
  console.move_to(8, 27);
  console.put("ZEPHRAN", 7);
  console.move_to(10, 26);
  console.put("An", 2);
  console.move_to(10, 40);
  console.put("x", 1);
  console.move_to(9, 5);
  console.put("up", 2);
  console.clear();
  console.put("next", 4);
  EXPECT_EQ(written(), std::string(7, '\n') + std::string(26, ' ') + "ZEPHRAN" + "\n\n" + std::string(25, ' ') + "An" +
                           std::string(12, ' ') + "x" + "\n" + std::string(4, ' ') + "up" + "\n" + "next");
}

TEST_F(PipedBackend, ATranscriptFollowsLineEndsAndTabs) {
  FdBackend console = backend(piped);
  console.clear();
  // The tab goes from column 3 to column 9, where the c lands.
  console.put("\nab\tc", 5);  // row 2, column 10 after it
  console.move_to(2, 12);
  console.put("d", 1);
  console.move_to(4, 1);
  console.put("e", 1);
  EXPECT_EQ(written(), "\nab\tc  d\n\ne");
}

TEST_F(PipedBackend, PipedInputIsBytesAndLines) {
  FdBackend console = backend(piped);
  // Of the 50 characters, 38 fit the limit and the other 12 are dropped with their line end, so
  // the next read starts at "last".
  type("1\nab\r\n" + std::string(50, 'c') + "\nlast");
  end_input();
  EXPECT_EQ(console.key(), '1');
  EXPECT_EQ(console.key(), '\n');
  EXPECT_EQ(read_line_of(console), "ab");
  EXPECT_EQ(read_line_of(console), std::string(38, 'c'));
  EXPECT_EQ(read_line_of(console), "last");
  EXPECT_EQ(read_line_of(console), untouched);
  const std::string transcript = written();
  EXPECT_EQ(transcript, "ab\n" + std::string(38, 'c') + "\nlast\n");
  // key() exits the process here, so it runs in a child of the test.
  EXPECT_EXIT(console.key(), ::testing::ExitedWithCode(0), "");
}

TEST_F(PipedBackend, AKeyReadAtTheEndOfInputEndsTheProgram) {
  FdBackend console = backend(piped);
  console.put("prompt", 6);
  end_input();
  EXPECT_EXIT(console.key(), ::testing::ExitedWithCode(0), "");
}

TEST_F(PipedBackend, ALineAtTheEndOfInputIsNothingFromThenOn) {
  FdBackend console = backend(piped);
  end_input();
  EXPECT_EQ(read_line_of(console), untouched);
  EXPECT_EQ(read_line_of(console), untouched);
  EXPECT_EQ(written(), "");
}

TEST_F(PipedBackend, ATerminalGetsEscapeSequences) {
  FdBackend console = backend(terminal);
  console.clear();
  console.move_to(10, 20);
  console.put("x", 1);
  EXPECT_EQ(written(), "\x1b[0m\x1b[2J\x1b[H\x1b[10;20Hx");
}

TEST_F(PipedBackend, TerminalKeysAreDecodedAndTypedAheadInOrder) {
  FdBackend console = backend(terminal);
  // Up gives two codes, 0 and then 72; the unknown sequence ending in 99~ gives none.
  type("\x1b[A7\x1b[99~8\x1b");
  EXPECT_EQ(console.key(), 0);
  EXPECT_EQ(console.key(), 72);
  EXPECT_EQ(console.key(), '7');
  EXPECT_EQ(console.key(), '8');
  EXPECT_EQ(console.key(), 27);  // after the Esc timeout, as nothing follows
  EXPECT_EQ(written(), "");
}

TEST_F(PipedBackend, TerminalLinesAreEditedAndEchoed) {
  FdBackend console = backend(terminal);
  console.move_to(2, 33);
  // Discards the output of the move, leaving just the echo to compare.
  written();
  type("ab\x7f\x1b[Dc\r");
  EXPECT_EQ(read_line_of(console), "ac");
  EXPECT_EQ(written(), "ab\b \bc\n");
}

// The z stays queued behind the Ctrl-D: later line reads leave it there and write nothing, and
// key() still gets it.
TEST_F(PipedBackend, CtrlDEndsLinesButNotKeys) {
  FdBackend console = backend(terminal);
  type("xy\x04z");
  EXPECT_EQ(read_line_of(console), "xy");
  EXPECT_EQ(read_line_of(console), untouched);
  EXPECT_EQ(read_line_of(console), untouched);
  EXPECT_EQ(console.key(), 'z');
  EXPECT_EQ(written(), "xy\n");
}

// Unlike after Ctrl-D, the input itself is over, so a key read ends the program with status 0.
TEST_F(PipedBackend, AHangUpInALineDeliversWhatWasTyped) {
  FdBackend console = backend(terminal);
  type("ok");
  end_input();
  EXPECT_EQ(read_line_of(console), "ok");
  EXPECT_EQ(read_line_of(console), untouched);
  EXPECT_EXIT(console.key(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace zephran::console
