#include "console/line_editor.h"

#include <algorithm>
#include <cstring>

namespace zephran::console {
namespace {

constexpr unsigned char ctrl_d = 4;
constexpr unsigned char backspace = 8;
constexpr unsigned char tab = 9;
constexpr unsigned char line_feed = 10;
constexpr unsigned char enter = 13;
constexpr unsigned char ctrl_z = 26;
constexpr unsigned char rubout = 127;

bool is_continuation(unsigned char byte) { return (byte & 0xc0) == 0x80; }

bool is_typed_text(unsigned char byte) { return byte == tab || (byte >= ' ' && byte != rubout); }

}  // namespace

LineEditor::LineEditor(ScreenModel& screen, std::size_t max_chars)
    : screen_(screen), max_chars_(std::min(max_chars, longest_line)) {
  screen_.finish_character();
}

LineEditor::Outcome LineEditor::take(int code) {
  const auto byte = static_cast<unsigned char>(code);
  if (scan_code_next_) {
    scan_code_next_ = false;  // cursor and function keys do nothing in a line
    return Outcome::editing;
  }
  if (pending_length_ > 0) {
    if (utf8_continues({pending_, pending_length_}, byte)) {
      pending_[pending_length_++] = static_cast<char>(byte);
      if (pending_length_ == utf8_length(pending_[0])) {
        pending_length_ = 0;
        add({pending_, utf8_length(pending_[0])}, false);
      }
      return Outcome::editing;
    }
    if (byte == backspace || byte == rubout) {
      pending_length_ = 0;  // never drawn, so nothing to take off the screen
      return Outcome::editing;
    }
    commit_pending();  // a character cut short stays as it was typed
  }
  if (is_continuation(byte) && bytes_to_skip_ > 0) {
    --bytes_to_skip_;
    return Outcome::editing;
  }
  bytes_to_skip_ = 0;
  if (byte == backspace || byte == rubout) {
    erase_character();
  } else if (byte == enter || byte == line_feed) {
    return end_line(Outcome::line_entered);
  } else if (byte == ctrl_d || byte == ctrl_z) {
    return end_line(Outcome::input_ended);
  } else if (byte == 0) {
    scan_code_next_ = true;
  } else if (is_typed_text(byte)) {
    type_byte(byte);
    return Outcome::editing;
  }
  refusing_ = false;
  return Outcome::editing;
}

LineEditor::Outcome LineEditor::end_input() {
  commit_pending();
  return end_line(Outcome::input_ended);
}

bool LineEditor::deliver(char* buffer) const {
  if (input_ended_ && length_ == 0) return false;
  std::memcpy(buffer, text_, length_);
  buffer[length_] = '\0';
  return true;
}

// Enter moves the cursor on as a line feed does.
LineEditor::Outcome LineEditor::end_line(Outcome outcome) {
  if (outcome == Outcome::input_ended) input_ended_ = true;
  screen_.write("\n");
  return outcome;
}

void LineEditor::type_byte(unsigned char byte) {
  const std::size_t needed = std::max<std::size_t>(utf8_length(byte), 1);
  if (length_ + needed > max_chars_) {
    refuse();
    bytes_to_skip_ = needed - 1;
    return;
  }
  if (needed == 1) {
    add({reinterpret_cast<const char*>(&byte), 1}, utf8_length(byte) == 0);
    return;
  }
  pending_[0] = static_cast<char>(byte);
  pending_length_ = 1;
}

// Each byte of a character cut short is a stray byte of its own.
void LineEditor::commit_pending() {
  const std::size_t cut_short = pending_length_;
  pending_length_ = 0;
  for (std::size_t i = 0; i < cut_short; ++i) add({pending_ + i, 1}, true);
}

void LineEditor::add(std::string_view character, bool stray) {
  const ScreenModel::Spot before = screen_.spot();
  if (stray) {
    keep(character, screen_.draw_stray(static_cast<unsigned char>(character[0])), before);
  } else if (character == "\t") {
    screen_.write(character);
    keep(character, {}, before);
  } else if (cell_width(utf8_decode(character)) == 0) {
    add_mark(character);
  } else {
    keep(character, screen_.draw_character(character, false), before);
  }
}

// A mark joins the character typed before it, drawn again with it; the
// prompt is never joined: a first mark stands on a blank of its own.
void LineEditor::add_mark(std::string_view mark) {
  const ScreenModel::Spot before = screen_.spot();
  const ScreenModel::Drawn* base = count_ > 0 ? &typed_[count_ - 1].drawn : nullptr;
  if (base == nullptr || base->kind == ScreenModel::Drawn::Kind::nothing) {
    keep(mark, screen_.draw_character(mark, false), before);
  } else if (screen_.can_join(base->line, base->column, mark.size())) {
    keep(mark, screen_.join(base->line, base->column, mark), before);
  } else {
    refuse();
  }
}

void LineEditor::keep(std::string_view character, const ScreenModel::Drawn& drawn, const ScreenModel::Spot& before) {
  typed_[count_++] = {length_, character.size(), drawn, before};
  std::memcpy(text_ + length_, character.data(), character.size());
  length_ += character.size();
  refusing_ = false;
}

// The last character goes as the screen shows it: a wide character's two
// cells, a mark alone with its cell drawn again, a tab's move undone.
void LineEditor::erase_character() {
  if (count_ == 0) return;
  const Typed& last = typed_[--count_];
  if (last.drawn.kind == ScreenModel::Drawn::Kind::glyph) {
    screen_.rub_out(last.drawn.line, last.drawn.column, last.drawn.width);
  } else if (last.drawn.kind == ScreenModel::Drawn::Kind::joined) {
    screen_.drop_from_cell(last.drawn.line, last.drawn.column, last.length);
  }
  screen_.return_to(last.before);
  length_ = last.start;
}

void LineEditor::refuse() {
  if (!refusing_) screen_.bell();
  refusing_ = true;
}

}  // namespace zephran::console
