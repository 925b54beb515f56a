#include "console/text_drawing.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "console/vt.h"
#include "texts/texts.h"

namespace zephran::console {
namespace {

constexpr std::string_view blanks = "                                                                                ";
constexpr std::string_view line_ends = "\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n";
static_assert(blanks.size() == screen_columns && line_ends.size() == screen_rows);

// A call's text may grow when drawn: a stray byte takes three, a line end
// two, a tab an escape sequence.
constexpr std::size_t drawn_size(std::size_t count) { return count * 6 + 64; }

}  // namespace

SizeNotice::SizeNotice(int rows, int columns) {
  const int length =
      std::snprintf(text_, sizeof text_, texts::window_too_small, least_columns, least_rows, columns, rows);
  length_ = static_cast<std::size_t>(std::clamp(length, 0, static_cast<int>(sizeof text_) - 1));
}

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
  if (length_ > 0) sink_->write({bytes_, length_});
  length_ = 0;
}

void TextDrawing::send(std::string_view bytes) {
  if (!suspended_) out_->add(bytes);
}

void TextDrawing::place(const Cursor& to) { send(vt::cursor_to(to.row, to.column).view()); }

void TextDrawing::clear() {
  if (escapes_) {
    send(vt::clear_screen);
  } else if (!at_line_start_) {
    send("\n");  // a new screen starts on a line of its own
  }
  at_line_start_ = true;
}

// A transcript cannot go back: rows further down become line ends, a place
// further right on the same row becomes blanks, and anything else starts a
// new line.
void TextDrawing::move(const Cursor& from, const Cursor& to) {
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
void TextDrawing::step_back(const Cursor& from, const Cursor& to) {
  if (escapes_) {
    place(to);
    return;
  }
  const int from_column = from.column + (from.wrap_pending ? 1 : 0);
  const int to_column = to.column + (to.wrap_pending ? 1 : 0);
  for (int column = from_column; from.row == to.row && column > to_column; --column) send("\b");
}

void TextDrawing::text(std::string_view glyphs) {
  send(glyphs);
  at_line_start_ = false;
}

// A transcript keeps a byte of another encoding as it is; control bytes
// never go out, so nothing in a word list can steer the terminal.
void TextDrawing::stray(unsigned char byte) {
  if (escapes_ || byte < 0x80) {
    send(replacement_character);
  } else {
    send({reinterpret_cast<const char*>(&byte), 1});
  }
  at_line_start_ = false;
}

void TextDrawing::line_end() {
  send(escapes_ ? "\r\n" : "\n");
  at_line_start_ = true;
}

void TextDrawing::tab(const Cursor&, int column) {
  if (escapes_) {
    send(vt::cursor_to_column(column).view());
  } else {
    send("\t");
  }
  at_line_start_ = false;
}

void TextDrawing::bell() { send("\a"); }

void TextDrawing::set_escapes(bool escapes) {
  escapes_ = escapes;
  suspended_ = false;
}

void TextDrawing::expect(std::size_t bytes) { out_->reserve(drawn_size(bytes)); }

// Where the screen does not fit the window, the window shows why, and
// nothing else, until it does.
bool TextDrawing::fit(ScreenModel& screen) {
  if (!escapes_) return true;
  int rows = screen_rows;  // as large as the screen, unless the window tells
  int columns = screen_columns;
  if (window_ != nullptr) window_->size(rows, columns);
  suspended_ = !window_fits(rows, columns);
  if (suspended_) {
    out_->add(vt::clear_screen);
    out_->add(SizeNotice(rows, columns).view());
    return false;
  }
  screen.set_rows(rows_in_window(rows));
  send(vt::screen_set_up(rows).view());
  return true;
}

bool TextDrawing::repaint(ScreenModel& screen) {
  if (!escapes_) return true;
  if (!fit(screen)) return false;
  send(vt::clear_screen);
  paint_cells(screen);
  place(screen.cursor());
  return true;
}

void TextDrawing::paint_cells(const ScreenModel& screen) {
  char row_text[screen_columns * Cell::capacity];
  for (int row = 1; row <= screen.rows(); ++row) {
    int last = screen_columns;
    while (last > 0 && screen.cell(row, last).blank()) --last;
    if (last == 0) continue;
    place({row, 1, false});
    std::size_t used = 0;
    for (int column = 1; column <= last; ++column) {
      const std::string_view cell = screen.cell(row, column).view();
      std::memcpy(row_text + used, cell.data(), cell.size());
      used += cell.size();
    }
    send({row_text, used});
  }
}

void TextDrawing::finish() {
  if (!escapes_ && !at_line_start_) send("\n");
  flush();
}

}  // namespace zephran::console
