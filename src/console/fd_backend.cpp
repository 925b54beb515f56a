#include "console/fd_backend.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "console/line_editor.h"

namespace zephran::console {
namespace {

constexpr std::string_view clear_sequence = "\x1b[0m\x1b[2J\x1b[H";

// Room for a move in a transcript: a screen's worth of line ends and a row
// of blanks.
struct MoveText {
  char bytes[screen_rows + screen_columns] = {};
  std::size_t length = 0;

  void add(char byte, int times) {
    for (int i = 0; i < times && length < sizeof bytes; ++i) bytes[length++] = byte;
  }
  std::string_view view() const { return {bytes, length}; }
};

}  // namespace

void FdBackend::clear() {
  if (modes_.escapes) {
    send(clear_sequence);
  } else if (!at_line_start_) {
    send("\n");  // a new screen starts on a line of its own
  }
  cursor_ = {};
  at_line_start_ = true;
}

void FdBackend::move_to(int row, int column) {
  if (modes_.escapes) {
    char sequence[16];
    const int length = std::snprintf(sequence, sizeof sequence, "\x1b[%d;%dH", row, column);
    send({sequence, static_cast<std::size_t>(length)});
    at_line_start_ = column == 1;
  } else {
    move_in_transcript(row, column);
  }
  cursor_ = {row, column};
}

// A transcript cannot go back: rows further down become line ends, a place
// further right on the same row becomes blanks, and anything else starts a
// new line.
void FdBackend::move_in_transcript(int row, int column) {
  MoveText text;
  int from_column = cursor_.column;
  if (row > cursor_.row) {
    text.add('\n', row - cursor_.row);
    from_column = 1;
  } else if (row < cursor_.row || column < cursor_.column) {
    if (!at_line_start_) text.add('\n', 1);
    from_column = 1;
  }
  text.add(' ', column - from_column);
  send(text.view());
  if (text.length > 0) at_line_start_ = column == 1;
}

void FdBackend::put(const char* bytes, std::size_t count) {
  if (count == 0) return;
  send({bytes, count});
  follow({bytes, count});
}

int FdBackend::key() {
  const int code = modes_.keyboard ? next_key_code() : next_stream_byte();
  if (code < 0) end_of_input();
  return code;
}

void FdBackend::line(char* buffer, std::size_t max_chars) {
  if (input_ended_) return;  // after the end of input every line is at once empty
  if (modes_.keyboard) {
    edit_line(buffer, max_chars);
  } else {
    read_stream_line(buffer, max_chars);
  }
}

int FdBackend::next_key_code() {
  while (!decoder_.has_code()) {
    unsigned char byte = 0;
    const int wait = decoder_.wait_ms();
    switch (input_.next(byte, wait)) {
      case ByteSource::Result::byte:
        decoder_.feed(byte);
        break;
      case ByteSource::Result::timeout:
        decoder_.elapse(wait);
        break;
      case ByteSource::Result::end:
        return -1;
    }
  }
  return decoder_.take_code();
}

int FdBackend::next_stream_byte() {
  unsigned char byte = 0;
  return input_.next(byte, -1) == ByteSource::Result::byte ? byte : -1;
}

void FdBackend::edit_line(char* buffer, std::size_t max_chars) {
  if (cursor_.column > screen_columns) send("\n");  // where the terminal would wrap the first character
  LineEditor editor(max_chars, std::min(cursor_.column, screen_columns));
  LineEditor::Outcome outcome = LineEditor::Outcome::editing;
  while (outcome == LineEditor::Outcome::editing) {
    const int code = next_key_code();
    outcome = code < 0 ? editor.end_input() : editor.take(code);
    send(editor.echo());
  }
  input_ended_ = outcome == LineEditor::Outcome::input_ended;
  editor.deliver(buffer);
  cursor_ = {std::min(cursor_.row + 1, screen_rows), 1};
  at_line_start_ = true;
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
  if (!modes_.escapes && !at_line_start_) send("\n");
  std::exit(0);
}

void FdBackend::send(std::string_view bytes) {
  if (!bytes.empty()) write_all(out_fd_, bytes);
}

// Keeps track of the cursor as the terminal moves it: line ends, tabs to
// every eighth column, a wrap when a character is written past the last one.
void FdBackend::follow(std::string_view bytes) {
  for (const char signed_byte : bytes) {
    const auto byte = static_cast<unsigned char>(signed_byte);
    if (byte == '\n') {
      cursor_ = {std::min(cursor_.row + 1, screen_rows), 1};
    } else if (byte == '\r') {
      cursor_.column = 1;
    } else if (byte == '\t') {
      cursor_.column = std::min(screen_columns, (cursor_.column - 1) / 8 * 8 + 9);
    } else if (byte == '\b') {
      cursor_.column = std::max(1, std::min(cursor_.column, screen_columns) - 1);
    } else if (byte >= ' ' && byte != 0x7f && (byte & 0xc0) != 0x80) {
      if (cursor_.column > screen_columns) cursor_ = {std::min(cursor_.row + 1, screen_rows), 1};
      ++cursor_.column;
    }
  }
  at_line_start_ = bytes.back() == '\n';
}

}  // namespace zephran::console
