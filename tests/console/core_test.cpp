// The console core without a terminal: one table of keys, reads and
// screens, played through both platforms' decoders (a terminal's bytes and
// the Windows console's key events) on a fake output that checks that
// everything drawn is out before each wait.
#include "console/core.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <tuple>
#include <vector>

#include "console/byte_keys.h"
#include "console/console_cells.h"

namespace zephran::console {
namespace {

// Draws nothing; says whether anything drawn has not been flushed yet.
class FakeOutput : public ScreenOutput {
 public:
  void clear() override { drawn(); }
  void move(const Cursor&, const Cursor&) override { drawn(); }
  void step_back(const Cursor&, const Cursor&) override { drawn(); }
  void text(std::string_view) override { drawn(); }
  void stray(unsigned char) override { drawn(); }
  void line_end() override { drawn(); }
  void tab(const Cursor&, int) override { drawn(); }
  void bell() override {}
  void flush() override { unflushed = false; }
  bool repaint(ScreenModel&) override {
    ++repaints;
    return repaints > unfit_repaints;
  }
  void finish() override { ++finished; }

  bool unflushed = false;
  int repaints = 0;
  int unfit_repaints = 0;  // the first repaints find the screen too large
  int finished = 0;

 private:
  void drawn() { unflushed = true; }
};

// What a user presses, whatever the platform makes of it.
struct Press {
  enum Kind { text, enter, enter_as_cr_lf, backspace, up, f1, end_key, picture_lost } kind;
  std::string characters;
};
Press typed(std::string text) { return {Press::text, std::move(text)}; }
const Press enter{Press::enter, ""};
const Press cr_lf{Press::enter_as_cr_lf, ""};
const Press backspace{Press::backspace, ""};
const Press up{Press::up, ""};
const Press f1{Press::f1, ""};
const Press end_key{Press::end_key, ""};  // Ctrl-D on a terminal, Ctrl-Z on the console

// A terminal's bytes; where the picture is lost, the wake-up instead.
class TerminalBytes : public ByteSource {
 public:
  TerminalBytes(const std::vector<Press>& presses, const FakeOutput& output) : output_(output) {
    for (const Press& press : presses) add(press);
  }
  Result next(unsigned char& byte, int) override {
    if (output_.unflushed) ++waits_unflushed;
    if (bytes_.empty()) return Result::end;
    const int next = bytes_.front();
    bytes_.pop_front();
    if (next < 0) return Result::woken;
    byte = static_cast<unsigned char>(next);
    return Result::byte;
  }
  void wait_for_wake() override { ++waits_for_wake; }

  int waits_unflushed = 0;
  int waits_for_wake = 0;

 private:
  void add(const Press& press) {
    static const char* const bytes_of[] = {"", "\r", "\r\n", "\x7f", "\x1b[A", "\x1bOP", "\x04"};
    if (press.kind == Press::picture_lost) {
      bytes_.push_back(-1);
      return;
    }
    const std::string bytes = press.kind == Press::text ? press.characters : bytes_of[press.kind];
    for (const char byte : bytes) bytes_.push_back(static_cast<unsigned char>(byte));
  }

  const FakeOutput& output_;
  std::deque<int> bytes_;
};

// The Windows console's key events, each key pressed and let go.
class ConsoleEvents : public ConsoleDevice {
 public:
  ConsoleEvents(const std::vector<Press>& presses, const FakeOutput& output) : output_(output) {
    for (const Press& press : presses) add(press);
  }
  void blank_row(int) override {}
  void write_cells(int, int, std::u16string_view) override {}
  void write_character(int, int, std::u16string_view, int) override {}
  void scroll_up() override {}
  void place_cursor(int, int) override {}
  void bell() override {}
  bool next_key_event(KeyEvent& event) override {
    if (output_.unflushed) ++waits_unflushed;
    if (events_.empty()) return false;
    event = events_.front();
    events_.pop_front();
    return true;
  }

  int waits_unflushed = 0;

 private:
  void key(std::uint16_t virtual_key, std::uint16_t scan_code, char16_t character, std::uint32_t control = 0) {
    events_.push_back({true, 1, virtual_key, scan_code, character, control});
    events_.push_back({false, 1, virtual_key, scan_code, character, control});
  }
  void add(const Press& press) {
    switch (press.kind) {
      case Press::text:
        for (const char c : press.characters) key(0, 0, static_cast<char16_t>(static_cast<unsigned char>(c)));
        break;
      case Press::enter:
      case Press::enter_as_cr_lf:
        key(0x0D, 0x1C, u'\r');
        break;
      case Press::backspace:
        key(0x08, 0x0E, u'\b');
        break;
      case Press::up:
        key(0x26, 0x48, 0, control_key::enhanced);
        break;
      case Press::f1:
        key(0x70, 0x3B, 0);
        break;
      case Press::end_key:
        key('Z', 0x2C, 0x1A, control_key::left_ctrl);
        break;
      case Press::picture_lost:
        break;  // the console keeps its picture
    }
  }

  const FakeOutput& output_;
  std::deque<KeyEvent> events_;
};

constexpr int ended = -1;            // Read key ended the run
const std::string untouched = "##";  // Read line left the buffer as it was

// One read and what it gives: a key code (or ended), or a line.
struct Read {
  enum Kind { key, line } kind;
  int code = 0;
  std::string line_text;
};
Read key(int code) { return {Read::key, code, ""}; }
Read line(std::string text) { return {Read::line, 0, std::move(text)}; }

struct Screen {
  const char* name;
  std::string written;  // before the first read
  std::vector<Press> presses;
  std::vector<Read> reads;
  std::vector<std::string> rows;  // the top rows afterwards, without trailing blanks
};

void PrintTo(const Screen& screen, std::ostream* out) { *out << screen.name; }

std::string row_of(const ScreenModel& screen, int row) {
  char text[screen_columns * Cell::capacity];
  std::string shown(text, screen.row_text(row, text, sizeof text));
  return shown.substr(0, shown.find_last_not_of(' ') + 1);
}

// Plays a table row on a core and checks every read and the screen.
void play(ConsoleCore& core, const Screen& screen) {
  core.put(screen.written.data(), screen.written.size());
  for (const Read& read : screen.reads) {
    if (read.kind == Read::key) {
      if (read.code == ended) {
        EXPECT_EQ(core.key(), Backend::input_ended);
      } else {
        EXPECT_EQ(core.key(), read.code);
      }
    } else {
      char buffer[64] = "##";
      core.line(buffer, 38);
      EXPECT_EQ(std::string(buffer), read.line_text);
    }
  }
  for (std::size_t row = 0; row < screen.rows.size(); ++row)
    EXPECT_EQ(row_of(core.screen(), static_cast<int>(row) + 1), screen.rows[row]) << "row " << row + 1;
}

const std::string prompt = "\nEnter scrambled word number 1: ";

const Screen screens[] = {
    {"KeysTypedAheadComeInOrder", "", {typed("x3")}, {key('x'), key('3')}, {}},
    {"CursorAndFunctionKeysAreZeroThenTheScanCode",
     "",
     {up, f1, typed("1")},
     {key(0), key(72), key(0), key(59), key('1')},
     {}},
    {"CrLfIsOneEnter", "", {cr_lf, typed("9")}, {key(13), key('9')}, {}},
    {"AnEntryIsEditedAndEchoedAtTheCursor",
     prompt,
     {typed("Teas"), backspace, up, enter, typed("k")},
     {line("Tea"), key('k')},
     {"", "Enter scrambled word number 1: Tea", ""}},
    {"TheEndKeyEndsTheInputForEveryLaterLineButNotForKeys",
     prompt,
     {typed("ab"), end_key, typed("cd"), enter},
     {line("ab"), line(untouched), line(untouched), key('c')},
     {"", "Enter scrambled word number 1: ab"}},
    {"TheEndOfInputInALineDeliversWhatWasTyped",
     prompt,
     {typed("te")},
     {line("te"), line(untouched), key(ended)},
     {"", "Enter scrambled word number 1: te"}},
    {"AKeyReadAtTheEndOfInputEndsTheRun",
     "Press any key to continue",
     {},
     {key(ended), key(ended)},
     {"Press any key to continue"}},
    {"ALineAtTheEndOfInputLeavesTheBuffer",
     prompt,
     {},
     {line(untouched), line(untouched)},
     {"", "Enter scrambled word number 1:"}},
};

// The two platforms' decoders, each over its own form of the same presses.
enum class Decoder { terminal_bytes, console_events };

class CoreOnDecoder : public ::testing::TestWithParam<std::tuple<Decoder, Screen>> {};

TEST_P(CoreOnDecoder, PlaysTheScreen) {
  const auto& [decoder, screen] = GetParam();
  FakeOutput output;
  TerminalBytes bytes(decoder == Decoder::terminal_bytes ? screen.presses : std::vector<Press>{}, output);
  ConsoleEvents events(decoder == Decoder::console_events ? screen.presses : std::vector<Press>{}, output);
  TerminalKeys terminal_keys(bytes);
  ConsoleKeys console_keys(events);
  ConsoleCore core(decoder == Decoder::terminal_bytes ? static_cast<KeySource&>(terminal_keys) : console_keys, output);
  play(core, screen);
  EXPECT_EQ(bytes.waits_unflushed + events.waits_unflushed, 0) << "a wait with something drawn still unflushed";
}
INSTANTIATE_TEST_SUITE_P(Screens, CoreOnDecoder,
                         ::testing::Combine(::testing::Values(Decoder::terminal_bytes, Decoder::console_events),
                                            ::testing::ValuesIn(screens)),
                         [](const auto& info) {
                           const bool bytes = std::get<0>(info.param) == Decoder::terminal_bytes;
                           return std::string(bytes ? "TerminalBytes_" : "ConsoleEvents_") +
                                  std::get<1>(info.param).name;
                         });

// The end of the run is the output's to finish once (a transcript ends its
// last line), before the core says the input has ended.
TEST(ConsoleCore, TheEndOfInputFinishesTheOutputBeforeTheRunEnds) {
  FakeOutput output;
  TerminalBytes bytes({}, output);
  TerminalKeys keys(bytes);
  ConsoleCore core(keys, output);
  EXPECT_EQ(core.key(), Backend::input_ended);
  EXPECT_EQ(output.finished, 1);
}

// A lost picture (the program continued, the window resized) is drawn
// again before the wait goes on; while the screen does not fit, the keys
// wait with it until the window changes again.
TEST(ConsoleCore, ALostPictureIsDrawnAgainOnceTheScreenFits) {
  FakeOutput output;
  output.unfit_repaints = 2;
  TerminalBytes bytes({typed("a"), {Press::picture_lost, ""}, typed("b")}, output);
  TerminalKeys keys(bytes);
  ConsoleCore core(keys, output);
  EXPECT_EQ(core.key(), 'a');
  EXPECT_EQ(output.repaints, 0);
  EXPECT_EQ(core.key(), 'b');
  EXPECT_EQ(output.repaints, 3);
  EXPECT_EQ(bytes.waits_for_wake, 2);
}

// A screen that does not fit when the console takes it is drawn once it does.
TEST(ConsoleCore, AScreenTooLargeAtTheStartIsDrawnBeforeTheFirstKey) {
  struct Unfit : FakeOutput {
    bool fit(ScreenModel&) override { return false; }
  } output;
  TerminalBytes bytes({typed("k")}, output);
  TerminalKeys keys(bytes);
  ConsoleCore core(keys, output);
  core.take_screen();
  EXPECT_EQ(core.key(), 'k');
  EXPECT_EQ(output.repaints, 1);
}

}  // namespace
}  // namespace zephran::console
