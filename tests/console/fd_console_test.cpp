// The backend over pipes: what a piped run reads and leaves as transcript,
// and the terminal's drawing, keys and line editing driven without a terminal.
#include "console/fd_console.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace zephran::console {
namespace {

class PipedBackend : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(pipe(keyboard_), 0);
    ASSERT_EQ(pipe(screen_), 0);
    fcntl(screen_[0], F_SETFL, O_NONBLOCK);
  }
  void TearDown() override {
    for (const int fd : {keyboard_[0], keyboard_[1], screen_[0], screen_[1]}) {
      if (fd >= 0) close(fd);
    }
  }

  FdConsole backend(Modes modes) { return FdConsole(keyboard_[0], screen_[1], modes); }

  void type(const std::string& bytes) {
    ASSERT_EQ(write(keyboard_[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  void end_input() {
    close(keyboard_[1]);
    keyboard_[1] = -1;
  }
  // Everything written so far, gathered output included.
  std::string written(FdConsole& from) {
    from.flush();
    return waiting_in_pipe();
  }
  // What has gone out of the console by itself.
  std::string waiting_in_pipe() {
    std::string bytes;
    char chunk[4096];
    ssize_t count;
    while ((count = read(screen_[0], chunk, sizeof chunk)) > 0) bytes.append(chunk, static_cast<std::size_t>(count));
    return bytes;
  }
  std::string read_line_of(FdConsole& from, std::size_t max_chars = 38) {
    char buffer[64];
    std::memset(buffer, '#', sizeof buffer);
    buffer[sizeof buffer - 1] = '\0';
    from.line(buffer, max_chars);
    return buffer;
  }

  int keyboard_[2] = {-1, -1};
  int screen_[2] = {-1, -1};
};

const Modes piped{false, false, {}};
const Modes terminal{true, true, {}};
const std::string untouched(63, '#');

TEST_F(PipedBackend, ATranscriptLaysTextOutAsOnTheScreen) {
  FdConsole console = backend(piped);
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
  EXPECT_EQ(written(console), std::string(7, '\n') + std::string(26, ' ') + "ZEPHRAN" + "\n\n" + std::string(25, ' ') +
                                  "An" + std::string(12, ' ') + "x" + "\n" + std::string(4, ' ') + "up" + "\n" +
                                  "next");
}

// The rows of the transcript are the rows of the screen: a tab that goes
// on at the next row is a line end there, and so is the wrap at column 80.
TEST_F(PipedBackend, ATranscriptFollowsLineEndsTabsAndTheWrap) {
  FdConsole console = backend(piped);
  console.clear();
  console.put("\nab\tc", 5);  // row 2, column 10 after it
  console.move_to(2, 12);
  console.put("d", 1);
  console.move_to(4, 1);
  const std::string long_row = std::string(76, 'e') + "\tf" + std::string(81, 'g');
  console.put(long_row.data(), long_row.size());
  EXPECT_EQ(written(console), "\nab\tc  d\n\n" + std::string(76, 'e') + "\nf" + std::string(79, 'g') + "\ngg");
}

// Bytes of another encoding stay as they are in a transcript; control bytes
// from a word list never reach the terminal behind it.
TEST_F(PipedBackend, ATranscriptHasNoEscapes) {
  FdConsole console = backend(piped);
  console.put("a\xff\x1b[2Jb", 7);
  EXPECT_EQ(written(console), "a\xff\xef\xbf\xbd[2Jb");
}

TEST_F(PipedBackend, PipedInputIsBytesAndLines) {
  FdConsole console = backend(piped);
  type("1\nab\r\n" + std::string(50, 'c') + "\nlast");
  end_input();
  EXPECT_EQ(console.key(), '1');
  EXPECT_EQ(console.key(), '\n');
  EXPECT_EQ(read_line_of(console), "ab");
  EXPECT_EQ(read_line_of(console), std::string(38, 'c'));
  EXPECT_EQ(read_line_of(console), "last");
  EXPECT_EQ(read_line_of(console), untouched);
  EXPECT_EQ(written(console), "ab\n" + std::string(38, 'c') + "\nlast\n");
  EXPECT_EQ(console.key(), Backend::input_ended);
}

// The transcript's last line is ended, and all of it out, before the end.
TEST_F(PipedBackend, AKeyReadAtTheEndOfInputEndsTheRunWithItsOutputOut) {
  end_input();
  FdConsole console = backend(piped);
  console.put("prompt", 6);
  EXPECT_EQ(console.key(), Backend::input_ended);
  EXPECT_EQ(waiting_in_pipe(), "prompt\n");
  EXPECT_EQ(console.key(), Backend::input_ended);
}

// Output is gathered, and all of it is out before the console waits for a key.
TEST_F(PipedBackend, OutputGoesOutBeforeAKeyIsRead) {
  FdConsole console = backend(terminal);
  for (const char byte : std::string("answers\t")) console.put(&byte, 1);
  EXPECT_EQ(waiting_in_pipe(), "");
  type("k");
  EXPECT_EQ(console.key(), 'k');
  EXPECT_EQ(waiting_in_pipe(), "answers\x1b[9G");
}

TEST_F(PipedBackend, ATerminalGetsEscapeSequences) {
  FdConsole console = backend(terminal);
  console.clear();
  console.move_to(10, 20);
  console.put("x", 1);
  EXPECT_EQ(written(console), "\x1b[0m\x1b[2J\x1b[H\x1b[10;20Hx");
}

// On a terminal of any width the program's own line ends make the rows:
// behind column 80, and for a tab from column 73 on. A stray byte is drawn
// as U+FFFD, a character cut across writes whole.
TEST_F(PipedBackend, ATerminalGetsTheModelsLineEndsAndWholeCharacters) {
  FdConsole console = backend(terminal);
  const std::string text = std::string(81, 'x') + std::string(72, 'y') + "\tz\xff\xc3";
  console.put(text.data(), text.size());
  console.put("\xa9", 1);
  EXPECT_EQ(written(console), std::string(80, 'x') + "\r\nx" + std::string(72, 'y') + "\r\nz\xef\xbf\xbd\xc3\xa9");
}

// A wake-up (the program continued, the window resized) before a key
// read: the screen set up and painted again from the model's cells.
TEST_F(PipedBackend, TheScreenIsPaintedAgainFromItsCellsWhenWoken) {
  FdConsole console = backend(terminal);
  console.clear();
  console.move_to(3, 5);
  console.put("ab\xe6\xbc\xa2", 5);
  console.move_to(25, 1);
  console.put("end", 3);
  written(console);
  open_wake_pipe();
  wake_up();
  type("k");
  EXPECT_EQ(console.key(), 'k');
  EXPECT_EQ(waiting_in_pipe(),
            "\x1b[?7l\0337\x1b[r\0338\x1b[0m\x1b[2J\x1b[H\x1b[3;1H    ab\xe6\xbc\xa2\x1b[25;1Hend\x1b[25;4H");
}

TEST_F(PipedBackend, TerminalKeysAreDecodedAndTypedAheadInOrder) {
  FdConsole console = backend(terminal);
  type("\x1b[A7\x1b[99~8\r\n9\x1b");
  EXPECT_EQ(console.key(), 0);
  EXPECT_EQ(console.key(), 72);
  EXPECT_EQ(console.key(), '7');
  EXPECT_EQ(console.key(), '8');
  EXPECT_EQ(console.key(), 13);  // CR LF is one Enter
  EXPECT_EQ(console.key(), '9');
  EXPECT_EQ(console.key(), 27);  // after the Esc timeout, as nothing follows
  EXPECT_EQ(written(console), "");
}

TEST_F(PipedBackend, TerminalLinesAreEditedAndEchoed) {
  FdConsole console = backend(terminal);
  console.move_to(2, 33);
  written(console);
  type("ab\x7f\x1b[Dc\r\nde\r\n");
  EXPECT_EQ(read_line_of(console), "ca");
  EXPECT_EQ(read_line_of(console), "de");
  // Backspace rubs the b out; Left, then c laid out with the a behind it,
  // and Enter from behind the line.
  EXPECT_EQ(written(console), "ab\x1b[2;34H \x1b[2;34H\x1b[2;33H \x1b[2;33Hca\x1b[2;34H\x1b[2;35H\r\nde\r\n");
}

// Keys from a terminal, output to a pipe: single keys, and a transcript.
TEST_F(PipedBackend, AKeyboardWithAPipedScreenEditsIntoTheTranscript) {
  FdConsole console = backend(Modes{true, false, {}});
  console.put("\nEnter: ", 8);
  type(
      "2ab\x7f"
      "c\r");
  EXPECT_EQ(console.key(), '2');
  EXPECT_EQ(read_line_of(console), "ac");
  EXPECT_EQ(written(console), "\nEnter: ab\b \bc\n");
}

}  // namespace
}  // namespace zephran::console
