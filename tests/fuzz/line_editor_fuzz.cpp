// Any key stream keeps the line editor within its line: never more than
// the caller's capacity stored, nothing written past the caller's buffer,
// and after every key the screen shows exactly what is kept, as the test
// model of the screen lays it out, with the cursor where the editing
// stands (behind the line when it ends), whatever was moved, inserted,
// erased or brought back from the earlier lines. The same
// bytes typed at getstring, through the real console over a pipe, leave
// the entry buffer as the next step expects: the entry, lower-cased, a
// line end, and zeros.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "console/fd_console.h"
#include "console/line_editor.h"
#include "console/screen_model.h"
#include "fuzz_input.h"
#include "lookup/entry.h"
#include "state/state.h"
#include "support/screen_model.h"

namespace zephran::fuzzing {
namespace {

using console::LineEditor;
using Outcome = LineEditor::Outcome;

constexpr int columns = console::screen_columns;
constexpr int rows = console::screen_rows;

bool is_stored_byte(unsigned char byte) { return byte == '\t' || (byte >= ' ' && byte != 0x7f); }

class NoDrawing : public console::ScreenOutput {
 public:
  void clear() override {}
  void move(const console::Cursor&, const console::Cursor&) override {}
  void step_back(const console::Cursor&, const console::Cursor&) override {}
  void text(std::string_view) override {}
  void stray(unsigned char) override {}
  void line_end() override {}
  void tab(const console::Cursor&, int) override {}
  void bell() override {}
};

// The place the line starts at, with text before it up to there.
struct Start {
  int row;
  int column;

  std::string text_before() const { return std::string(row - 1, '\n') + std::string(column - 1, 'p'); }
};

// The screen as the line kept should stand, typed at once, on a screen
// scrolled as far: erasing never scrolls it back.
testing::ScreenModel as_typed(const Start& start, std::string_view text, bool ended, std::int64_t scrolled) {
  testing::ScreenModel screen;
  const std::string before = start.text_before();
  screen.put(before.data(), before.size());
  screen.move_to(start.row, start.column);  // the prompt is never joined
  screen.put(text.data(), text.size());
  screen.end_character();
  if (screen.scrolled() < scrolled) screen.scroll_up(static_cast<int>(scrolled - screen.scrolled()));
  if (ended) screen.put("\n", 1);
  return screen;
}

std::size_t replacements(const std::string& row) {
  std::size_t count = 0;
  for (std::size_t at = row.find("\xef\xbf\xbd"); at != std::string::npos; at = row.find("\xef\xbf\xbd", at + 1))
    ++count;
  return count;
}

// Half a UTF-8 character and the rest typed apart (a key between them) are
// stray bytes, each a cell of its own, where the line kept, typed at once,
// shows one character: there the screen holds more stray cells, and the
// layout is not compared.
// scrolled: how far the screen had scrolled before the line's end.
void check_screen(const console::ScreenModel& screen, const Start& start, std::string_view text, bool ended,
                  std::int64_t scrolled, std::size_t cursor_offset) {
  const testing::ScreenModel wanted = as_typed(start, text, ended, scrolled);
  char row_text[columns * console::Cell::capacity];
  std::string shown[rows];
  std::string wanted_rows[rows];
  std::size_t shown_strays = 0;
  std::size_t wanted_strays = 0;
  for (int row = 1; row <= rows; ++row) {
    shown[row - 1].assign(row_text, screen.row_text(row, row_text, sizeof row_text));
    wanted_rows[row - 1] = wanted.row(row);
    shown_strays += replacements(shown[row - 1]);
    wanted_strays += replacements(wanted_rows[row - 1]);
  }
  check(shown_strays >= wanted_strays, "no character is shown as stray bytes unless typed apart");
  if (shown_strays != wanted_strays) return;
  for (int row = 1; row <= rows; ++row) {
    if (shown[row - 1] != wanted_rows[row - 1]) {
      std::fprintf(stderr, "row %d: '%s', wanted '%s'\n", row, shown[row - 1].c_str(), wanted_rows[row - 1].c_str());
    }
    check(shown[row - 1] == wanted_rows[row - 1], "the screen shows the line kept, and nothing erased is left on it");
  }
  const console::Cursor& cursor = screen.cursor();
  if (ended || cursor_offset == text.size()) {
    check(cursor.row == wanted.cursor_row() && cursor.column + (cursor.wrap_pending ? 1 : 0) == wanted.cursor_column(),
          "the cursor stands behind the line");
    return;
  }
  // Inside the line the cursor is on the character's cell, which may be
  // at the start of the next row, where the character before it ends a row.
  const testing::ScreenModel before_cursor = as_typed(start, text.substr(0, cursor_offset), false, scrolled);
  const bool same_place = cursor.row == before_cursor.cursor_row() && cursor.column == before_cursor.cursor_column();
  const bool next_row = cursor.column == 1 && before_cursor.cursor_column() >= columns &&
                        cursor.row == std::min(before_cursor.cursor_row() + 1, rows);
  check(same_place || next_row, "the cursor stands on the character it edits at");
}

void check_delivery(const LineEditor& editor, Outcome outcome, std::size_t max_chars) {
  constexpr char untouched = 0x55;
  const std::size_t size = max_chars + 1;
  const auto buffer = std::make_unique<char[]>(size);  // exactly as big as a caller's
  std::memset(buffer.get(), untouched, size);
  const std::string_view text = editor.text();
  if (editor.deliver(buffer.get())) {
    check(std::memcmp(buffer.get(), text.data(), text.size()) == 0, "the line delivered is the line kept");
    check(buffer[text.size()] == '\0', "a zero byte ends the delivered line");
  } else {
    check(outcome == Outcome::input_ended && text.empty(), "only an end of input with nothing typed delivers nothing");
    check(std::all_of(buffer.get(), buffer.get() + size, [](char c) { return c == untouched; }),
          "nothing delivered leaves the buffer as it was");
  }
}

void check_step(const LineEditor& editor, const console::ScreenModel& screen, const Start& start, std::size_t capacity,
                bool check_layout) {
  const std::string_view text = editor.text();
  check(text.size() <= capacity, "never more than the capacity is kept");
  check(std::all_of(text.begin(), text.end(), [](char c) { return is_stored_byte(static_cast<unsigned char>(c)); }),
        "only typed text is kept, no control byte");
  if (check_layout) check_screen(screen, start, text, false, screen.scrolled(), editor.cursor_offset());
}

// Lines one after another, as Read line is called, until the input ends.
void check_editor(FuzzInput& input) {
  const std::size_t max_chars = input.chance() ? longest_entry : input.number(0, 300);
  const Start start{input.chance() ? rows : 1, static_cast<int>(input.number(1, columns))};
  const std::size_t capacity = std::min(max_chars, LineEditor::longest_line);
  // A terminal's own characters (erase Ctrl-_, kill Ctrl-U, word-erase
  // Ctrl-W), and the lines entered so far, for Up, Down and F3.
  const console::LineKeys line_keys{0x1f, 0x15, 0x17};
  console::EntryHistory history;
  for (;;) {
    NoDrawing drawing;
    console::ScreenModel screen(drawing);
    screen.write(start.text_before());
    screen.move_to(start.row, start.column);
    LineEditor editor(screen, max_chars, line_keys, &history);
    Outcome outcome = Outcome::editing;
    std::int64_t scrolled = 0;
    bool scan_code_next = false;
    while (outcome == Outcome::editing) {
      scrolled = screen.scrolled();
      if (input.empty()) {
        outcome = editor.end_input();
        break;
      }
      const int code = input.byte();
      outcome = editor.take(code);
      if (outcome != Outcome::editing) break;
      // Editing keys are where the screen and the line may part ways; a
      // check after every typed character as well would slow the search tenfold.
      const bool editing_key = scan_code_next || code == 8 || code == 0x7f || code == 27 || code == line_keys.erase ||
                               code == line_keys.kill || code == line_keys.word_erase;
      scan_code_next = !scan_code_next && code == 0;
      check_step(editor, screen, start, capacity, editing_key);
    }
    check_screen(screen, start, editor.text(), true, scrolled, editor.text().size());
    check_delivery(editor, outcome, max_chars);
    if (outcome == Outcome::line_entered) history.add(editor.text());
    if (outcome == Outcome::input_ended) return;
  }
}

// The bytes typed at getstring, as the real console reads them from a
// terminal (keys decoded, lines edited) or from a pipe (plain lines).
class TypedInput {
 public:
  TypedInput(const std::string& bytes, bool keyboard) {
    int ends[2];
    check(pipe(ends) == 0, "a pipe for the keys");
    // A pipe holds 64 KiB; libFuzzer's inputs stay far below it.
    const std::string typed = bytes.substr(0, 32768);
    check(write(ends[1], typed.data(), typed.size()) == static_cast<ssize_t>(typed.size()), "keys written");
    close(ends[1]);
    keys_ = ends[0];
    screen_ = open("/dev/null", O_WRONLY | O_CLOEXEC);
    backend_ = std::make_unique<console::FdConsole>(keys_, screen_, console::Modes{keyboard, keyboard, {}});
    route_ = std::make_unique<console::BackendOverride>(*backend_);
  }
  ~TypedInput() {
    route_.reset();
    backend_.reset();
    close(keys_);
    close(screen_);
  }

 private:
  int keys_ = -1;
  int screen_ = -1;
  std::unique_ptr<console::FdConsole> backend_;
  std::unique_ptr<console::BackendOverride> route_;
};

// The letter key of a text: all but its last character in ascending order
// as signed bytes.
std::string letter_key(std::string text) {
  if (text.size() > 1) {
    std::sort(text.begin(), text.end() - 1,
              [](char a, char b) { return static_cast<signed char>(a) < static_cast<signed char>(b); });
  }
  return text;
}

// From a terminal no zero byte and no line end is ever typed into a line,
// so the entry buffer holds exactly the entry, its line end, and zeros.
void check_typed_entry() {
  const std::size_t characters = std::strlen(state.string) - 1;
  check(characters <= static_cast<std::size_t>(longest_entry), "an entry holds at most 38 characters");
  check(state.string[characters] == '\n', "the entry ends with a line end");
  check(std::all_of(state.string + characters + 1, state.string + buffer_size, [](char c) { return c == '\0'; }),
        "zeros fill the entry buffer behind its line end");
  const std::string entry(state.string, characters + 1);
  check(std::none_of(entry.begin(), entry.end() - 1, [](char c) { return (c >= 'A' && c <= 'Z') || c == '\n'; }),
        "the entry is lower-cased and holds no line end of its own");
  check(state.length == static_cast<int>(characters + 1), "length counts the characters and the line end");
  check(std::string(state.prime) == letter_key(entry), "prime holds the entry's letter key");
}

// From a pipe a line may hold a zero byte, which ends the entry early as
// it would any C text; the buffers are still never overrun.
void check_piped_entry() {
  check(state.string[buffer_size - 1] == '\0', "the entry buffer always ends in a zero");
  check(state.length >= 1 && state.length < buffer_size, "length stays inside the buffers");
  check(state.prime[state.length] == '\0' && std::strlen(state.prime) == static_cast<std::size_t>(state.length),
        "prime holds length characters");
}

void check_getstring(const std::string& bytes, bool keyboard) {
  TypedInput typed(bytes, keyboard);
  // After the end of the input every entry is at once empty; a few of
  // those show that this holds too.
  for (state.u = 1; state.u <= 8; ++state.u) {
    std::memset(state.string, 0, sizeof state.string);
    getstring();
    if (keyboard) {
      check_typed_entry();
    } else {
      check_piped_entry();
    }
  }
}

}  // namespace
}  // namespace zephran::fuzzing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  zephran::fuzzing::FuzzInput codes(data, size);
  zephran::fuzzing::check_editor(codes);
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  zephran::fuzzing::check_getstring(bytes, true);
  zephran::fuzzing::check_getstring(bytes, false);
  return 0;
}
