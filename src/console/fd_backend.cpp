#include "console/fd_backend.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console/line_editor.h"
#include "console/terminal_session.h"

namespace zephran::console {
namespace {

constexpr std::string_view clear_sequence = "\x1b[0m\x1b[2J\x1b[H";
// The terminal's own wrap is off, so that the model's line ends are the
// only ones on a terminal of any width; scrolling is confined to the
// screen's rows on a taller one.
constexpr std::string_view no_autowrap = "\x1b[?7l";
constexpr std::string_view confined_scrolling = "\x1b[1;25r";
constexpr std::string_view whole_window_scrolling = "\x1b[r";
constexpr std::string_view blanks = "                                                                                ";
constexpr std::string_view line_ends = "\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n";

// The smallest window the screens fit in; row 25 may be missing.
constexpr int least_rows = screen_rows - 1;
constexpr int least_columns = screen_columns;

// A call's text may grow when drawn: a stray byte takes three, a line end
// two, a tab an escape sequence.
constexpr std::size_t drawn_size(std::size_t count) { return count * 6 + 64; }

}  // namespace

void OutputBuffer::add(std::string_view bytes) {
  if (bytes.size() > sizeof bytes_ - length_) flush();
  while (!bytes.empty()) {
    const std::size_t count = std::min(bytes.size(), sizeof bytes_ - length_);
    std::memcpy(bytes_ + length_, bytes.data(), count);
    length_ += count;
    bytes.remove_prefix(count);
    if (!bytes.empty()) flush();
  }
}

void OutputBuffer::reserve(std::size_t bytes) {
  if (bytes > sizeof bytes_ - length_) flush();
}

void OutputBuffer::flush() {
  if (length_ > 0) write_all(fd_, {bytes_, length_});
  length_ = 0;
}

void FdDrawing::send(std::string_view bytes) {
  if (!suspended_) out_->add(bytes);
}

void FdDrawing::place(const Cursor& to) {
  char sequence[16];
  const int length = std::snprintf(sequence, sizeof sequence, "\x1b[%d;%dH", to.row, to.column);
  send({sequence, static_cast<std::size_t>(length)});
}

void FdDrawing::clear() {
  if (escapes_) {
    send(clear_sequence);
  } else if (!at_line_start_) {
    send("\n");  // a new screen starts on a line of its own
  }
  at_line_start_ = true;
}

// A transcript cannot go back: rows further down become line ends, a place
// further right on the same row becomes blanks, and anything else starts a
// new line.
void FdDrawing::move(const Cursor& from, const Cursor& to) {
  if (escapes_) {
    place(to);
    return;
  }
  int from_column = from.column + (from.wrap_pending ? 1 : 0);
  if (to.row > from.row) {
    send(line_ends.substr(0, static_cast<std::size_t>(to.row - from.row)));
    from_column = 1;
    at_line_start_ = true;
  } else if (to.row < from.row || to.column < from_column) {
    if (!at_line_start_) send("\n");
    from_column = 1;
    at_line_start_ = true;
  }
  if (to.column > from_column) {
    send(blanks.substr(0, static_cast<std::size_t>(to.column - from_column)));
    at_line_start_ = false;
  }
}

// In a transcript the line editor backs up along its row as a terminal
// behind a pipe shows it.
void FdDrawing::step_back(const Cursor& from, const Cursor& to) {
  if (escapes_) {
    place(to);
    return;
  }
  const int from_column = from.column + (from.wrap_pending ? 1 : 0);
  const int to_column = to.column + (to.wrap_pending ? 1 : 0);
  for (int column = from_column; from.row == to.row && column > to_column; --column) send("\b");
}

void FdDrawing::text(std::string_view glyphs) {
  send(glyphs);
  at_line_start_ = false;
}

// A transcript keeps a byte of another encoding as it is; control bytes
// never go out, so nothing in a word list can steer the terminal.
void FdDrawing::stray(unsigned char byte) {
  if (escapes_ || byte < 0x80) {
    send(replacement_character);
  } else {
    send({reinterpret_cast<const char*>(&byte), 1});
  }
  at_line_start_ = false;
}

void FdDrawing::line_end() {
  send(escapes_ ? "\r\n" : "\n");
  at_line_start_ = true;
}

void FdDrawing::tab(const Cursor&, int column) {
  if (escapes_) {
    char sequence[16];
    const int length = std::snprintf(sequence, sizeof sequence, "\x1b[%dG", column);
    send({sequence, static_cast<std::size_t>(length)});
  } else {
    send("\t");
  }
  at_line_start_ = false;
}

void FdDrawing::bell() { send("\a"); }

FdBackend::FdBackend(int in_fd, int out_fd, Modes modes)
    : out_fd_(out_fd),
      modes_(modes),
      input_(in_fd),
      output_(out_fd),
      drawing_(output_, modes.escapes),
      screen_(drawing_) {}

void FdBackend::set_modes(Modes modes) {
  flush();
  modes_ = modes;
  drawing_.set_escapes(modes.escapes);
  too_small_ = false;
  drawing_.set_suspended(false);
}

void FdBackend::fit_to_window() {
  if (!modes_.escapes || fit_window()) return;
  too_small_ = true;
  drawing_.set_suspended(true);
}

void FdBackend::clear() { screen_.clear(); }

void FdBackend::move_to(int row, int column) { screen_.move_to(row, column); }

void FdBackend::put(const char* bytes, std::size_t count) {
  output_.reserve(drawn_size(count));
  screen_.write({bytes, count});
}

int FdBackend::key() {
  screen_.finish_character();
  const int code = modes_.keyboard ? next_key_code() : next_stream_byte();
  if (code < 0) end_of_input();
  return code;
}

void FdBackend::line(char* buffer, std::size_t max_chars) {
  if (input_ended_) return;  // after the end of input every line is at once empty
  if (modes_.keyboard) {
    input_ended_ = edit_line(screen_, buffer, max_chars, [this] { return next_key_code(); });
  } else {
    read_stream_line(buffer, max_chars);
  }
}

void FdBackend::flush() { output_.flush(); }

void FdBackend::repaint() {
  if (!modes_.escapes) return;
  int rows = 0;
  int columns = 0;
  const bool confine = window_size(out_fd_, rows, columns) && rows > screen_.rows();
  output_.add(no_autowrap);
  output_.add(confine ? confined_scrolling : whole_window_scrolling);
  note_screen_taken(confine);
  output_.add(clear_sequence);
  char row_text[screen_columns * Cell::capacity];
  for (int row = 1; row <= screen_.rows(); ++row) {
    int last = screen_columns;
    while (last > 0 && screen_.cell(row, last).blank()) --last;
    if (last == 0) continue;
    char place[16];
    const int length = std::snprintf(place, sizeof place, "\x1b[%d;1H", row);
    output_.add({place, static_cast<std::size_t>(length)});
    std::size_t used = 0;
    for (int column = 1; column <= last; ++column) {
      const std::string_view cell = screen_.cell(row, column).view();
      std::memcpy(row_text + used, cell.data(), cell.size());
      used += cell.size();
    }
    output_.add({row_text, used});
  }
  char place[16];
  const int length = std::snprintf(place, sizeof place, "\x1b[%d;%dH", screen_.cursor().row, screen_.cursor().column);
  output_.add({place, static_cast<std::size_t>(length)});
}

// Whether the screen fits the window; where it does not, the window shows
// why, and nothing else, until it does.
bool FdBackend::fit_window() {
  int rows = 0;
  int columns = 0;
  if (!window_size(out_fd_, rows, columns)) return true;
  if (rows >= least_rows && columns >= least_columns) {
    screen_.set_rows(rows == least_rows ? least_rows : screen_rows);
    return true;
  }
  char message[96];
  const int length = std::snprintf(message, sizeof message, "%sZEPHRAN needs %dx%d, has %dx%d", clear_sequence.data(),
                                   least_columns, least_rows, columns, rows);
  output_.add({message, static_cast<std::size_t>(length)});
  return false;
}

// Before waiting for input: a window resized, or given back after the
// program was stopped, is drawn again from the model.
void FdBackend::attend_to_terminal() {
  if (!take_screen_lost() && !too_small_) return;
  while (!fit_window()) {
    too_small_ = true;
    drawing_.set_suspended(true);
    flush();
    input_.wait_for_wake();
    take_screen_lost();
  }
  too_small_ = false;
  drawing_.set_suspended(false);
  repaint();
}

// Everything written is out before the program waits for a byte.
ByteSource::Result FdBackend::next_byte(unsigned char& byte, int timeout_ms) {
  for (;;) {
    if (!input_.has_buffered()) {
      if (modes_.escapes) attend_to_terminal();
      flush();
    }
    const ByteSource::Result result = input_.next(byte, timeout_ms);
    if (result != ByteSource::Result::woken) return result;
  }
}

int FdBackend::next_key_code() {
  while (!decoder_.has_code()) {
    unsigned char byte = 0;
    const int wait = decoder_.wait_ms();
    switch (next_byte(byte, wait)) {
      case ByteSource::Result::byte:
        decoder_.feed(byte);
        break;
      case ByteSource::Result::timeout:
        decoder_.elapse(wait);
        break;
      case ByteSource::Result::end:
        return -1;
      case ByteSource::Result::woken:
        break;
    }
  }
  return decoder_.take_code();
}

int FdBackend::next_stream_byte() {
  unsigned char byte = 0;
  return next_byte(byte, -1) == ByteSource::Result::byte ? byte : -1;
}

// Bytes up to a line feed, a carriage return before it dropped; what does
// not fit is read and thrown away with the rest of the line.
void FdBackend::read_stream_line(char* buffer, std::size_t max_chars) {
  std::size_t stored = 0;
  bool anything_read = false;
  bool last_stored_return = false;
  int byte;
  while ((byte = next_stream_byte()) >= 0) {
    anything_read = true;
    if (byte == '\n') break;
    last_stored_return = false;
    if (stored < max_chars) {
      buffer[stored++] = static_cast<char>(byte);
      last_stored_return = byte == '\r';
    }
  }
  if (byte < 0) input_ended_ = true;
  if (!anything_read) return;
  if (byte == '\n' && last_stored_return) --stored;
  buffer[stored] = '\0';
  // The line shows in the output as it would have on the screen.
  put(buffer, stored);
  put("\n", 1);
}

void FdBackend::end_of_input() {
  screen_.finish_character();
  if (!modes_.escapes && !drawing_.at_line_start()) output_.add("\n");
  flush();
  std::exit(0);
}

}  // namespace zephran::console
