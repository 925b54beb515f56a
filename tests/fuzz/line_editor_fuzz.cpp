// Any key stream keeps the line editor within its line: never more than
// the caller's capacity stored, nothing written past the caller's buffer,
// and for plain ASCII the stored line and the echoed screen what was
// typed. The same bytes typed at getstring, through the real console over
// a pipe, leave the entry buffer as the next step expects: the entry,
// lower-cased, a line end, and zeros.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "console/fd_backend.h"
#include "console/line_editor.h"
#include "fuzz_input.h"
#include "lookup/entry.h"
#include "screens/state.h"

namespace zephran::fuzzing {
namespace {

using console::LineEditor;
using Outcome = LineEditor::Outcome;

constexpr int columns = console::screen_columns;

bool is_stored_byte(unsigned char byte) { return byte == '\t' || (byte >= ' ' && byte != 0x7f); }

// The line as plain ASCII keys must leave it; it gives up at the first
// byte above 127, where UTF-8 rules take over.
class AsciiLine {
 public:
  explicit AsciiLine(std::size_t capacity) : capacity_(capacity) {}

  void take(int code) {
    if (skip_next_) {
      skip_next_ = false;  // the scan code of a cursor or function key
    } else if (code >= 0x80) {
      known_ = false;
    } else if (code == 8 || code == 0x7f) {
      if (!text_.empty()) text_.pop_back();
    } else if (code == 0) {
      skip_next_ = true;
    } else if ((code == '\t' || code >= ' ') && text_.size() < capacity_) {
      text_ += static_cast<char>(code);
    }
  }
  bool known() const { return known_; }
  const std::string& text() const { return text_; }

 private:
  std::size_t capacity_;
  std::string text_;
  bool skip_next_ = false;
  bool known_ = true;
};

// Enough of a terminal to show what the echo draws: cells, a cursor that
// waits past the last column to wrap, line feeds, backspace, tabs, and the
// two sequences the editor uses to reach back to the row above.
class Glass {
 public:
  explicit Glass(int column) : column_(column) {}

  void show(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      if (bytes.substr(i, 3) == "\x1b[A") {
        row_ = std::max(0, row_ - 1);
        i += 2;
      } else if (bytes.substr(i, 5) == "\x1b[80G") {
        column_ = columns;
        i += 4;
      } else {
        show_byte(static_cast<unsigned char>(bytes[i]));
      }
    }
  }
  // What the rows hold, blanks at their ends left off.
  std::vector<std::string> rows() const {
    std::vector<std::string> shown;
    for (std::string row : cells_) {
      row.erase(row.find_last_not_of(' ') + 1);
      shown.push_back(row);
    }
    while (!shown.empty() && shown.back().empty()) shown.pop_back();
    return shown;
  }
  int row() const { return row_; }
  int column() const { return column_; }

 private:
  void show_byte(unsigned char byte) {
    if (byte == '\n') {
      ++row_;
      column_ = 1;
    } else if (byte == '\b') {
      column_ = std::max(1, std::min(column_, columns) - 1);
    } else if (byte == '\t') {
      column_ = std::min(columns, (column_ - 1) / 8 * 8 + 9);
    } else if (byte >= ' ') {
      if (column_ > columns) {
        ++row_;
        column_ = 1;
      }
      if (cells_.size() <= static_cast<std::size_t>(row_)) cells_.resize(row_ + 1, std::string(columns, ' '));
      cells_[row_][column_ - 1] = static_cast<char>(byte);
      ++column_;
    }
  }

  std::vector<std::string> cells_;
  int row_ = 0;
  int column_;
};

// The screen a line of ASCII should stand as, typed at once without mistakes.
Glass as_typed(const std::string& text, int column) {
  Glass glass(column);
  for (const char c : text) {
    glass.show(std::string_view(&c, 1));
    if (glass.column() > columns) glass.show("\n");
  }
  return glass;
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

void check_step(const LineEditor& editor, const AsciiLine& ascii, const Glass& glass, int start_column,
                std::size_t capacity) {
  const std::string_view text = editor.text();
  check(text.size() <= capacity, "never more than the capacity is kept");
  check(editor.echo().size() < 32, "the echo of one key is never cut short");
  check(std::all_of(text.begin(), text.end(), [](char c) { return is_stored_byte(static_cast<unsigned char>(c)); }),
        "only typed text is kept, no control byte");
  if (!ascii.known()) return;
  check(text == ascii.text(), "plain ASCII keys leave the line they type");
  const Glass wanted = as_typed(ascii.text(), start_column);
  check(glass.rows() == wanted.rows(), "the screen shows the line kept, and nothing erased is left on it");
  check(glass.row() == wanted.row() && glass.column() == wanted.column(), "the cursor stands behind the line");
}

// Lines one after another, as Read line is called, until the input ends.
void check_editor(FuzzInput& input) {
  const std::size_t max_chars = input.chance() ? longest_entry : input.number(0, 300);
  const int start_column = static_cast<int>(input.number(1, columns));
  const std::size_t capacity = std::min(max_chars, LineEditor::longest_line);
  for (;;) {
    LineEditor editor(max_chars, start_column);
    AsciiLine ascii(capacity);
    Glass glass(start_column);
    Outcome outcome = Outcome::editing;
    while (outcome == Outcome::editing) {
      if (input.empty()) {
        outcome = editor.end_input();
        break;
      }
      const int code = input.byte();
      outcome = editor.take(code);
      if (outcome != Outcome::editing) break;
      ascii.take(code);
      glass.show(editor.echo());
      check_step(editor, ascii, glass, start_column, capacity);
    }
    glass.show(editor.echo());
    if (ascii.known()) {
      const int last_row = as_typed(ascii.text(), start_column).row();
      const bool wrapped_at_end = !ascii.text().empty() && as_typed(ascii.text(), start_column).column() == 1;
      check(glass.column() == 1 && glass.row() == (wrapped_at_end ? last_row : last_row + 1),
            "the end of a line takes the cursor to the start of the next row, once");
    }
    check_delivery(editor, outcome, max_chars);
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
    backend_ = std::make_unique<console::FdBackend>(keys_, screen_, console::Modes{keyboard, keyboard});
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
  std::unique_ptr<console::FdBackend> backend_;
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
  const std::size_t characters = std::strlen(string) - 1;
  check(characters <= static_cast<std::size_t>(longest_entry), "an entry holds at most 38 characters");
  check(string[characters] == '\n', "the entry ends with a line end");
  check(std::all_of(string + characters + 1, string + buffer_size, [](char c) { return c == '\0'; }),
        "zeros fill the entry buffer behind its line end");
  const std::string entry(string, characters + 1);
  check(std::none_of(entry.begin(), entry.end() - 1, [](char c) { return (c >= 'A' && c <= 'Z') || c == '\n'; }),
        "the entry is lower-cased and holds no line end of its own");
  check(length == static_cast<int>(characters + 1), "length counts the characters and the line end");
  check(std::string(prime) == letter_key(entry), "prime holds the entry's letter key");
}

// From a pipe a line may hold a zero byte, which ends the entry early as
// it would any C text; the buffers are still never overrun.
void check_piped_entry() {
  check(string[buffer_size - 1] == '\0', "the entry buffer always ends in a zero");
  check(length >= 1 && length < buffer_size, "length stays inside the buffers");
  check(prime[length] == '\0' && std::strlen(prime) == static_cast<std::size_t>(length),
        "prime holds length characters");
}

void check_getstring(const std::string& bytes, bool keyboard) {
  TypedInput typed(bytes, keyboard);
  // After the end of the input every entry is at once empty; a few of
  // those show that this holds too.
  for (u = 1; u <= 8; ++u) {
    std::memset(string, 0, sizeof string);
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
