#include "console/core.h"

namespace zephran::console {

void ConsoleCore::take_screen() { picture_lost_ = !output_->fit(screen_); }

void ConsoleCore::clear() { screen_.clear(); }

void ConsoleCore::move_to(int row, int column) { screen_.move_to(row, column); }

void ConsoleCore::put(const char* bytes, std::size_t count) {
  output_->expect(count);
  screen_.write({bytes, count});
}

int ConsoleCore::key() {
  screen_.finish_character();
  const int code = next_code();
  if (code < 0) output_->finish();
  return code;
}

void ConsoleCore::line(char* buffer, std::size_t max_chars) {
  if (input_ended_) return;  // after the end of input every line is at once empty
  if (keys_->keyboard()) {
    input_ended_ = edit_line(screen_, buffer, max_chars, line_keys_, history_, [this] { return next_code(); });
  } else {
    read_stream_line(buffer, max_chars);
  }
}

// A screen whose picture was lost is drawn again before the next code.
int ConsoleCore::next_code() {
  for (;;) {
    if (picture_lost_) draw_again();
    const int code = keys_->next_code(*output_);
    if (code != KeySource::picture_lost) return code;
    picture_lost_ = true;
  }
}

void ConsoleCore::draw_again() {
  while (!output_->repaint(screen_)) {
    flush();
    keys_->wait_for_change();
  }
  picture_lost_ = false;
}

// Bytes up to a line feed, a carriage return before it dropped; what does
// not fit is read and thrown away with the rest of the line.
void ConsoleCore::read_stream_line(char* buffer, std::size_t max_chars) {
  std::size_t stored = 0;
  bool anything_read = false;
  bool last_stored_return = false;
  int byte;
  while ((byte = next_code()) >= 0) {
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

}  // namespace zephran::console
