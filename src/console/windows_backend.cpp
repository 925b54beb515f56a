#include "console/windows_backend.h"

#include <algorithm>
#include <cstdlib>

#include "console/line_editor.h"

namespace zephran::console {
namespace {

constexpr char32_t replacement_character = 0xFFFD;
constexpr unsigned char escape = 0x1B;

bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Bytes that follow a UTF-8 lead byte; -1 for a byte that leads nothing.
int continuations_after(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 1;
  if (lead >= 0xE0 && lead <= 0xEF) return 2;
  if (lead >= 0xF0 && lead <= 0xF4) return 3;
  return -1;
}

}  // namespace

void WindowsBackend::clear() {
  run_length_ = 0;
  for (int row = 1; row <= screen_rows; ++row) device_.blank_row(row);
  cursor_ = {};
  pending_left_ = 0;
  escape_ = Escape::none;
  device_.place_cursor(1, 1);
}

void WindowsBackend::move_to(int row, int column) {
  flush_run();
  cursor_ = {row, column};
  device_.place_cursor(row, column);
}

void WindowsBackend::put(const char* bytes, std::size_t count) {
  if (count == 0) return;
  for (std::size_t i = 0; i < count; ++i) take_byte(static_cast<unsigned char>(bytes[i]));
  flush_run();
  device_.place_cursor(cursor_.row, std::min(cursor_.column, screen_columns));
}

int WindowsBackend::key() {
  const int code = next_key_code();
  if (code < 0) std::exit(0);
  return code;
}

void WindowsBackend::line(char* buffer, std::size_t max_chars) {
  if (input_ended_) return;                           // after the end of input every line is at once empty
  if (cursor_.column > screen_columns) put("\n", 1);  // the line starts where the first character would go
  LineEditor editor(max_chars, cursor_.column);
  LineEditor::Outcome outcome = LineEditor::Outcome::editing;
  while (outcome == LineEditor::Outcome::editing) {
    const int code = next_key_code();
    outcome = code < 0 ? editor.end_input() : editor.take(code);
    const std::string_view echo = editor.echo();
    put(echo.data(), echo.size());
  }
  input_ended_ = outcome == LineEditor::Outcome::input_ended;
  editor.deliver(buffer);
}

int WindowsBackend::next_key_code() {
  while (!decoder_.has_code()) {
    KeyEvent event;
    if (!device_.next_key_event(event)) return -1;
    decoder_.feed(event);
  }
  return decoder_.take_code();
}

// The cursor moves as it does on a terminal: line ends, tabs to every
// eighth column up to the last, a wrap when a character is written past the
// last column, and a scroll of the 25 rows past the last row.
void WindowsBackend::take_byte(unsigned char byte) {
  if (escape_ != Escape::none) {
    take_escape_byte(byte);
    return;
  }
  if (pending_left_ > 0) {
    if (is_continuation(byte)) {
      pending_ = pending_ << 6 | (byte & 0x3F);
      if (--pending_left_ == 0) show_character(pending_);
      return;
    }
    pending_left_ = 0;
    show_character(replacement_character);  // a character cut short
  }
  if (byte >= 0x80) {
    const int more = continuations_after(byte);
    if (more < 0) {
      show_character(replacement_character);
    } else {
      pending_ = byte & (0x3F >> more);
      pending_left_ = more;
    }
    return;
  }
  switch (byte) {
    case '\n':
      flush_run();
      next_row();
      cursor_.column = 1;
      break;
    case '\r':
      flush_run();
      cursor_.column = 1;
      break;
    case '\t':
      flush_run();
      cursor_.column = std::min(screen_columns, (cursor_.column - 1) / 8 * 8 + 9);
      break;
    case '\b':
      flush_run();
      cursor_.column = std::max(1, std::min(cursor_.column, screen_columns) - 1);
      break;
    case '\a':
      device_.bell();
      break;
    case escape:
      flush_run();
      escape_ = Escape::escape;
      break;
    default:
      if (byte >= ' ' && byte != 0x7F) show_character(byte);
      break;
  }
}

// Of the escape sequences, only the line editor's cursor moves count: up a
// row (ESC [ A) and to a column (ESC [ n G).
void WindowsBackend::take_escape_byte(unsigned char byte) {
  if (escape_ == Escape::escape) {
    escape_ = byte == '[' ? Escape::csi : Escape::none;
    parameter_ = 0;
    return;
  }
  if (byte >= '0' && byte <= '9') {
    parameter_ = std::min(parameter_ * 10 + (byte - '0'), 1000);
    return;
  }
  if (byte == ';' || byte == '?') return;
  escape_ = Escape::none;
  if (byte == 'A') cursor_.row = std::max(1, cursor_.row - std::max(parameter_, 1));
  if (byte == 'G') cursor_.column = std::clamp(parameter_, 1, screen_columns);
}

// A cell holds one UTF-16 unit; a character beyond U+FFFF does not fit.
void WindowsBackend::show_character(char32_t code_point) {
  if (cursor_.column > screen_columns) {
    flush_run();
    next_row();
    cursor_.column = 1;
  }
  if (run_length_ == 0) run_column_ = cursor_.column;
  run_[run_length_++] =
      code_point > 0xFFFF ? static_cast<char16_t>(replacement_character) : static_cast<char16_t>(code_point);
  ++cursor_.column;
}

void WindowsBackend::next_row() {
  if (cursor_.row < screen_rows) {
    ++cursor_.row;
  } else {
    device_.scroll_up();
  }
}

void WindowsBackend::flush_run() {
  if (run_length_ == 0) return;
  device_.write_cells(cursor_.row, run_column_, run_, run_length_);
  run_length_ = 0;
}

}  // namespace zephran::console
