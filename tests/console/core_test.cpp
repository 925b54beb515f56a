// The console core without a terminal: one table of keys, reads and
// screens, played through every platform's decoder (a terminal's bytes,
// the Windows console's key events, and the bytes the page's terminal
// sends) on a fake output that checks that everything drawn is out before
// each wait.
#include "console/core.h"

#include <gtest/gtest.h>

#include <algorithm>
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
  enum Kind {
    text,
    enter,
    enter_as_cr_lf,
    backspace,
    up,
    down,
    left,
    right,
    home,
    end,
    insert,
    del,
    escape,  // alone, with a pause after it
    alt_x,
    f1,
    f3,
    end_key,
    picture_lost,
  } kind;
  std::string characters;
};
Press typed(std::string text) { return {Press::text, std::move(text)}; }
const Press enter{Press::enter, ""};
const Press cr_lf{Press::enter_as_cr_lf, ""};
const Press backspace{Press::backspace, ""};
const Press up{Press::up, ""};
const Press down{Press::down, ""};
const Press left{Press::left, ""};
const Press right{Press::right, ""};
const Press home{Press::home, ""};
const Press end{Press::end, ""};
const Press insert{Press::insert, ""};
const Press del{Press::del, ""};
const Press escape{Press::escape, ""};
const Press alt_x{Press::alt_x, ""};
const Press f1{Press::f1, ""};
const Press f3{Press::f3, ""};
const Press end_key{Press::end_key, ""};  // Ctrl-D on a terminal, Ctrl-Z on the console

constexpr int woken = -1;  // the picture lost
constexpr int pause = -2;  // no byte within the decoder's wait

// The bytes of each press, as a terminal (tmux, a VT220) sends them and as
// the page's terminal (xterm.js) does; a pause is the decoder's wait run out.
struct ByteForms {
  const char* const of[Press::picture_lost];
};
// clang-format off
constexpr ByteForms vt_forms{{"", "\r", "\r\n", "\x7f", "\x1b[A", "\x1b[B", "\x1b[D", "\x1b[C", "\x1b[1~", "\x1b[4~",
                              "\x1b[2~", "\x1b[3~", "\x1b", "\x1bx", "\x1bOP", "\x1bOR", "\x04"}};
constexpr ByteForms page_forms{{"", "\r", "\r\n", "\x7f", "\x1b[A", "\x1b[B", "\x1b[D", "\x1b[C", "\x1b[H", "\x1b[F",
                                "\x1b[2~", "\x1b[3~", "\x1b", "\x1bx", "\x1bOP", "\x1bOR", "\x04"}};
// clang-format on

// A terminal's bytes; where the picture is lost, the wake-up instead.
class TerminalBytes : public ByteSource {
 public:
  TerminalBytes(const std::vector<Press>& presses, const FakeOutput& output, const ByteForms& forms = vt_forms)
      : output_(output) {
    for (const Press& press : presses) add(press, forms);
  }
  Result next(unsigned char& byte, int timeout_ms) override {
    if (output_.unflushed) ++waits_unflushed;
    if (!bytes_.empty() && bytes_.front() == pause) {
      bytes_.pop_front();
      if (timeout_ms >= 0) return Result::timeout;
    }
    if (bytes_.empty()) return Result::end;
    const int next = bytes_.front();
    bytes_.pop_front();
    if (next == woken) return Result::woken;
    byte = static_cast<unsigned char>(next);
    return Result::byte;
  }
  void wait_for_wake() override { ++waits_for_wake; }

  int waits_unflushed = 0;
  int waits_for_wake = 0;

 private:
  void add(const Press& press, const ByteForms& forms) {
    if (press.kind == Press::picture_lost) {
      bytes_.push_back(woken);
      return;
    }
    const std::string bytes = press.kind == Press::text ? press.characters : forms.of[press.kind];
    for (const char byte : bytes) bytes_.push_back(static_cast<unsigned char>(byte));
    if (press.kind == Press::escape) bytes_.push_back(pause);
  }

  const FakeOutput& output_;
  std::deque<int> bytes_;
};

// UTF-8 text as the UTF-16 units the console's key events carry.
std::u16string utf16_of(const std::string& text) {
  std::u16string units;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = std::max<std::size_t>(utf8_length(static_cast<unsigned char>(text[at])), 1);
    const char32_t code_point = utf8_decode(text.substr(at, length));
    at += length;
    if (code_point < 0x10000) {
      units += static_cast<char16_t>(code_point);
    } else {
      units += static_cast<char16_t>(0xD800 + ((code_point - 0x10000) >> 10));
      units += static_cast<char16_t>(0xDC00 + ((code_point - 0x10000) & 0x3FF));
    }
  }
  return units;
}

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
  int console_processes() override { return 2; }  // a console window's shell and the program

  int waits_unflushed = 0;

 private:
  void key(std::uint16_t virtual_key, std::uint16_t scan_code, char16_t character, std::uint32_t control = 0) {
    events_.push_back({true, 1, virtual_key, scan_code, character, control});
    events_.push_back({false, 1, virtual_key, scan_code, character, control});
  }
  void add(const Press& press) {
    switch (press.kind) {
      case Press::text:
        for (const char16_t unit : utf16_of(press.characters)) key(0, 0, unit);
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
      case Press::down:
        key(0x28, 0x50, 0, control_key::enhanced);
        break;
      case Press::left:
        key(0x25, 0x4B, 0, control_key::enhanced);
        break;
      case Press::right:
        key(0x27, 0x4D, 0, control_key::enhanced);
        break;
      case Press::home:
        key(0x24, 0x47, 0, control_key::enhanced);
        break;
      case Press::end:
        key(0x23, 0x4F, 0, control_key::enhanced);
        break;
      case Press::insert:
        key(0x2D, 0x52, 0, control_key::enhanced);
        break;
      case Press::del:
        key(0x2E, 0x53, 0, control_key::enhanced);
        break;
      case Press::escape:
        key(0x1B, 0x01, u'\x1b');
        break;
      case Press::alt_x:
        key('X', 0x2D, u'x', control_key::left_alt);
        break;
      case Press::f1:
        key(0x70, 0x3B, 0);
        break;
      case Press::f3:
        key(0x72, 0x3D, 0);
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
        EXPECT_THROW(core.key(), InputEnded);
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
    // Editing within the entry, as the Windows console's line input does.
    {"LeftMovesBackAndTypingInsertsAtTheCursor",
     prompt,
     {typed("tae"), left, left, typed("x"), right, right, typed("s"), enter},
     {line("txaes")},
     {"", "Enter scrambled word number 1: txaes", ""}},
    {"HomeDeleteAndEnd",
     prompt,
     {typed("xtea"), home, del, end, typed("s"), home, enter},
     {line("teas")},
     {"", "Enter scrambled word number 1: teas", ""}},
    {"BackspaceInsideTakesTheCharacterBeforeTheCursor",
     prompt,
     {typed("tesa"), left, backspace, enter},
     {line("tea")},
     {"", "Enter scrambled word number 1: tea"}},
    {"InsertSwitchesToOverwritingAndBack",
     prompt,
     {typed("tea"), home, insert, typed("s"), insert, typed("x"), end, enter},
     {line("sxea")},
     {"", "Enter scrambled word number 1: sxea"}},
    {"EscAloneClearsTheLine",
     prompt,
     {typed("junk"), escape, typed("tea"), enter},
     {line("tea")},
     {"", "Enter scrambled word number 1: tea"}},
    {"AltWithALetterTypesNothing",
     prompt,
     {typed("te"), alt_x, typed("a"), enter},
     {line("tea")},
     {"", "Enter scrambled word number 1: tea"}},
    {"WideCharactersAreMovedOverWhole",
     prompt,
     {typed("\xe6\xbc\xa2\xe5\xad\x97"), left, typed("x"), left, left, del, enter},
     {line("x\xe5\xad\x97")},
     {"", "Enter scrambled word number 1: x\xe5\xad\x97"}},
    {"TabsGoToTheirStopsAgainAfterAnInsert",
     prompt,
     {typed("a\tb"), home, typed("xy"), enter},
     {line("xya\tb")},
     {"", "Enter scrambled word number 1: xya      b"}},
    {"AnEntryAcrossTheRightEdgeIsEditedAcrossIt",
     "\n" + std::string(70, 'p'),
     {typed("abcdefghijklmn"), home, typed("XY"), end, left, left, left, left, backspace, enter, typed("k")},
     {line("XYabcdefghiklmn"), key('k')},
     {"", std::string(70, 'p') + "XYabcdefgh", "iklmn", ""}},
    {"TheLimitHoldsWhileInserting",
     prompt,
     {typed(std::string(38, 'a')), home, typed("b"), del, typed("cd"), enter},
     {line("c" + std::string(37, 'a'))},
     {"", "Enter scrambled word number 1: c" + std::string(37, 'a')}},
    {"UpAndDownGoThroughTheRunsLinesAcrossOtherKeys",
     prompt,
     {typed("stapler"), enter, typed("tea"), enter, typed("1"), up, up, up, down, enter, up, down, down, enter},
     {line("stapler"), line("tea"), key('1'), line("tea"), line("")},
     {}},
    {"F3BringsBackTheRestOfTheLastLine",
     prompt,
     {typed("tea"), enter, f3, enter, typed("st"), f3, enter},
     {line("tea"), line("tea"), line("sta")},
     {}},
};

// The platforms' decoders, each over its own form of the same presses.
enum class Decoder { terminal_bytes, console_events, page_bytes };

std::string test_name(Decoder decoder, const Screen& screen) {
  static const char* const columns[] = {"TerminalBytes_", "ConsoleEvents_", "PageBytes_"};
  return columns[static_cast<int>(decoder)] + std::string(screen.name);
}

class CoreOnDecoder : public ::testing::TestWithParam<std::tuple<Decoder, Screen>> {};

TEST_P(CoreOnDecoder, PlaysTheScreen) {
  const auto& [decoder, screen] = GetParam();
  FakeOutput output;
  const bool from_bytes = decoder != Decoder::console_events;
  TerminalBytes bytes(from_bytes ? screen.presses : std::vector<Press>{}, output,
                      decoder == Decoder::page_bytes ? page_forms : vt_forms);
  ConsoleEvents events(decoder == Decoder::console_events ? screen.presses : std::vector<Press>{}, output);
  TerminalKeys terminal_keys(bytes);
  ConsoleKeys console_keys(events);
  ConsoleCore core(from_bytes ? static_cast<KeySource&>(terminal_keys) : console_keys, output);
  play(core, screen);
  EXPECT_EQ(bytes.waits_unflushed + events.waits_unflushed, 0) << "a wait with something drawn still unflushed";
}
INSTANTIATE_TEST_SUITE_P(Screens, CoreOnDecoder,
                         ::testing::Combine(::testing::Values(Decoder::terminal_bytes, Decoder::console_events,
                                                              Decoder::page_bytes),
                                            ::testing::ValuesIn(screens)),
                         [](const auto& info) { return test_name(std::get<0>(info.param), std::get<1>(info.param)); });

// The end of the run is the output's to finish once (a transcript ends its
// last line), before the core says the input has ended.
TEST(ConsoleCore, TheEndOfInputFinishesTheOutputBeforeTheRunEnds) {
  FakeOutput output;
  TerminalBytes bytes({}, output);
  TerminalKeys keys(bytes);
  ConsoleCore core(keys, output);
  EXPECT_THROW(core.key(), InputEnded);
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
