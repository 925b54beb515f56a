#include "console/line_editor.h"

#include <algorithm>
#include <cstring>

#include "console/console.h"

namespace zephran::console {
namespace {

constexpr unsigned char ctrl_d = 4;
constexpr unsigned char backspace = 8;
constexpr unsigned char tab = 9;
constexpr unsigned char line_feed = 10;
constexpr unsigned char enter = 13;
constexpr unsigned char ctrl_z = 26;
constexpr unsigned char rubout = 127;

constexpr std::string_view bell = "\a";
constexpr std::string_view erase_behind = "\b \b";
// From the start of the next row back up to the last column, blanking it.
constexpr std::string_view erase_last_column = "\x1b[A\x1b[80G \x1b[80G";

bool is_continuation(unsigned char byte) { return (byte & 0xc0) == 0x80; }

// Bytes a character starting with lead should have; 1 for anything that
// does not start a longer UTF-8 character (a Latin-1 letter stays one byte).
std::size_t declared_length(unsigned char lead) {
  if (lead < 0xc0) return 1;
  if (lead < 0xe0) return 2;
  if (lead < 0xf0) return 3;
  if (lead < 0xf8) return 4;
  return 1;
}

bool is_typed_text(unsigned char byte) { return byte == tab || (byte >= ' ' && byte != rubout); }

}  // namespace

LineEditor::LineEditor(std::size_t max_chars, int start_column)
    : max_chars_(std::min(max_chars, longest_line)),
      start_column_(std::clamp(start_column, 1, screen_columns)),
      cursor_{0, start_column_} {}

LineEditor::Outcome LineEditor::take(int code) {
  echo_length_ = 0;
  const auto byte = static_cast<unsigned char>(code);
  if (scan_code_next_) {
    scan_code_next_ = false;  // cursor and function keys do nothing in a line
    return Outcome::editing;
  }
  if (is_continuation(byte) && pending_length_ > 0) {
    pending_[pending_length_++] = static_cast<char>(byte);
    if (pending_length_ == pending_needed_) commit_pending();
    return Outcome::editing;
  }
  if (is_continuation(byte) && bytes_to_skip_ > 0) {
    --bytes_to_skip_;
    return Outcome::editing;
  }
  bytes_to_skip_ = 0;
  if (byte == backspace || byte == rubout) {
    if (pending_length_ > 0) {
      pending_length_ = 0;  // never shown, so nothing to take off the screen
    } else {
      erase_character();
    }
    return Outcome::editing;
  }
  commit_pending();  // a character cut short stays as it was typed
  if (byte == enter || byte == line_feed) return end_line(Outcome::line_entered);
  if (byte == ctrl_d || byte == ctrl_z) return end_line(Outcome::input_ended);
  if (byte == 0) {
    scan_code_next_ = true;
  } else if (is_typed_text(byte)) {
    type_byte(byte);
  }
  return Outcome::editing;
}

LineEditor::Outcome LineEditor::end_input() {
  echo_length_ = 0;
  commit_pending();
  return end_line(Outcome::input_ended);
}

bool LineEditor::deliver(char* buffer) const {
  if (input_ended_ && length_ == 0) return false;
  std::memcpy(buffer, text_, length_);
  buffer[length_] = '\0';
  return true;
}

// The cursor moves on as a line feed moves it; a line that filled the last
// column has already taken the cursor to the next row.
LineEditor::Outcome LineEditor::end_line(Outcome outcome) {
  if (outcome == Outcome::input_ended) input_ended_ = true;
  const bool already_on_next_row = length_ > 0 && cursor_.row > 0 && cursor_.column == 1;
  if (!already_on_next_row) say("\n");
  return outcome;
}

void LineEditor::type_byte(unsigned char byte) {
  const std::size_t needed = declared_length(byte);
  if (length_ + needed > max_chars_) {
    say(bell);
    bytes_to_skip_ = needed - 1;
    return;
  }
  pending_[0] = static_cast<char>(byte);
  pending_length_ = 1;
  pending_needed_ = needed;
  if (needed == 1) commit_pending();
}

namespace {

// Where a character leaves the cursor. Tabs stop at the last column; a
// character written there takes the cursor to the next row at once, since
// the editor writes that line end itself rather than leave the terminal
// waiting to wrap.
using Place = LineEditor::Place;

Place step_over(Place at, bool is_tab) {
  if (is_tab) return {at.row, std::min(screen_columns, (at.column - 1) / 8 * 8 + 9)};
  if (at.column >= screen_columns) return {at.row + 1, 1};
  return {at.row, at.column + 1};
}

}  // namespace

void LineEditor::commit_pending() {
  if (pending_length_ == 0) return;
  std::memcpy(text_ + length_, pending_, pending_length_);
  starts_[length_] = true;
  std::fill(starts_ + length_ + 1, starts_ + length_ + pending_length_, false);
  length_ += pending_length_;
  say({pending_, pending_length_});
  const bool is_tab = pending_length_ == 1 && pending_[0] == '\t';
  const Place next = step_over(cursor_, is_tab);
  if (next.row != cursor_.row) say("\n");
  cursor_ = next;
  pending_length_ = 0;
}

void LineEditor::erase_character() {
  if (length_ == 0) return;
  const std::size_t start = last_character_start();
  const Place before = place_after(start);
  if (text_[start] == '\t') {
    for (int column = cursor_.column; column > before.column; --column) say("\b");
  } else if (before.row == cursor_.row) {
    say(erase_behind);
  } else {
    say(erase_last_column);
  }
  length_ = start;
  cursor_ = before;
}

LineEditor::Place LineEditor::place_after(std::size_t count) const {
  Place at{0, start_column_};
  for (std::size_t i = 0; i < count;) {
    std::size_t end = i + 1;
    while (end < count && !starts_[end]) ++end;
    at = step_over(at, end - i == 1 && text_[i] == '\t');
    i = end;
  }
  return at;
}

std::size_t LineEditor::last_character_start() const {
  std::size_t start = length_ - 1;
  while (start > 0 && !starts_[start]) --start;
  return start;
}

void LineEditor::say(std::string_view bytes) {
  const std::size_t room = sizeof echo_ - echo_length_;
  const std::size_t count = std::min(bytes.size(), room);
  std::memcpy(echo_ + echo_length_, bytes.data(), count);
  echo_length_ += count;
}

}  // namespace zephran::console
