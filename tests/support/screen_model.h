// A console double for driving the screens without a terminal: scripted
// keys and lines, and an 80x25 screen laid out by the console's rule, kept
// apart from the console's own model so that each checks the other. The
// rule: a line feed goes on at column 1 of the next row; a tab goes to the
// next of the stops 9, 17, ... 73, and from column 73 on to column 1 of the
// next row; the character after column 80 goes on at column 1 of the next
// row; past row 25 the screen scrolls up. A UTF-8 character takes one cell,
// an East Asian wide one two, a combining mark joins the character written
// just before it; a byte that is no character is one cell of U+FFFD.
#pragma once

#include <algorithm>
#include <array>
#include <deque>
#include <string>
#include <vector>

#include "console/console.h"

namespace zephran::testing {

// Thrown when the program asks for more input than the script holds.
struct ScriptEnded {};

class ScreenModel : public console::Backend {
 public:
  static constexpr int rows = console::screen_rows;
  static constexpr int columns = console::screen_columns;
  using Rows = std::array<std::string, rows>;

  ScreenModel() { blank(); }

  // Input, consumed in order.
  void type_keys(std::initializer_list<int> codes) { keys_.insert(keys_.end(), codes); }
  void type_line(std::string text) { lines_.push_back(std::move(text)); }

  // Row r (1-based) as shown, trailing blanks kept: 80 cells.
  std::string row(int r) const { return text_at(r, 1, columns); }
  std::string text_at(int r, int column, std::size_t count) const {
    std::string text;
    for (int c = column; c < column + static_cast<int>(count) && c <= columns; ++c) text += cells_[r - 1][c - 1];
    return text;
  }
  int cursor_row() const { return row_; }
  // 81 while the cursor waits behind the last column.
  int cursor_column() const { return column_ + (wrap_pending_ ? 1 : 0); }
  int clears() const { return clears_; }

  // The screen and cursor as they stood at a key read.
  struct Snapshot {
    Rows rows;
    int row;
    int column;
    std::size_t moves;  // cursor placements before it
  };
  // One snapshot per key read, in order.
  const std::vector<Snapshot>& screens_at_key_reads() const { return snapshots_; }
  // The screen as it stood each time before the cursor was placed.
  const std::vector<Snapshot>& screens_before_moves() const { return before_moves_; }

  void clear() override {
    ++clears_;
    blank();
  }
  void move_to(int row, int column) override {
    end_character();
    before_moves_.push_back({shown(), row_, cursor_column(), before_moves_.size()});
    row_ = row;
    column_ = column;
    wrap_pending_ = false;
    joinable_ = false;
  }
  void put(const char* bytes, std::size_t count) override {
    for (std::size_t i = 0; i < count; ++i) put_byte(static_cast<unsigned char>(bytes[i]));
  }
  int key() override {
    end_character();
    if (keys_.empty()) throw ScriptEnded{};
    snapshots_.push_back({shown(), row_, cursor_column(), before_moves_.size()});
    const int code = keys_.front();
    keys_.pop_front();
    return code;
  }
  void line(char* buffer, std::size_t max_chars) override {
    end_character();
    if (lines_.empty()) throw ScriptEnded{};
    std::string text = lines_.front().substr(0, max_chars);
    lines_.pop_front();
    text.copy(buffer, text.size());
    buffer[text.size()] = '\0';
    put((text + "\n").data(), text.size() + 1);
  }

  // The screen moved up as if by line feeds at the bottom, the cursor with it.
  void scroll_up(int times) {
    for (int i = 0; i < times; ++i) {
      std::rotate(cells_.begin(), cells_.begin() + 1, cells_.end());
      cells_.back().fill(" ");
      ++scrolled_;
    }
    row_ = std::max(1, row_ - times);
  }
  int scrolled() const { return scrolled_; }

  // A character still cut short is drawn as stray bytes.
  void end_character() {
    const std::string cut_short = partial_;
    partial_.clear();
    for (std::size_t i = 0; i < cut_short.size(); ++i) glyph(replacement, 1);
  }

 private:
  static constexpr const char* replacement = "\xef\xbf\xbd";

  Rows shown() const {
    Rows all;
    for (int r = 1; r <= rows; ++r) all[r - 1] = row(r);
    return all;
  }
  void blank() {
    for (auto& cells : cells_) cells.fill(" ");
    row_ = 1;
    column_ = 1;
    wrap_pending_ = false;
    joinable_ = false;
    partial_.clear();
  }
  void new_line() {
    column_ = 1;
    wrap_pending_ = false;
    joinable_ = false;
    if (row_ < rows) {
      ++row_;
      return;
    }
    std::rotate(cells_.begin(), cells_.begin() + 1, cells_.end());
    cells_.back().fill(" ");
    ++scrolled_;
  }
  // Writing over half of a wide character blanks its other half.
  void free_cell(int column) {
    auto& cells = cells_[row_ - 1];
    if (column < columns && cells[column].empty()) cells[column] = " ";
    if (cells[column - 1].empty() && column > 1) cells[column - 2] = " ";
  }
  void glyph(const std::string& text, int width) {
    if (wrap_pending_ || (width == 2 && column_ == columns)) new_line();
    free_cell(column_);
    if (width == 2) free_cell(column_ + 1);
    cells_[row_ - 1][column_ - 1] = text;
    if (width == 2) cells_[row_ - 1][column_] = "";
    joinable_ = true;
    join_row_ = row_;
    join_column_ = column_;
    if (column_ + width > columns) {
      column_ = columns;
      wrap_pending_ = true;
    } else {
      column_ += width;
    }
  }
  void character(const std::string& bytes) {
    char32_t code_point = static_cast<unsigned char>(bytes[0]) & (0x7f >> bytes.size());
    for (std::size_t i = 1; i < bytes.size(); ++i) code_point = code_point << 6 | (bytes[i] & 0x3f);
    if (code_point >= 0x80 && code_point < 0xa0) return glyph(replacement, 1);  // a C1 control
    const int width = console::cell_width(code_point);
    if (width > 0) return glyph(bytes, width);
    if (!joinable_) return glyph(" " + bytes, 1);
    // The screen scrolls only at a line feed, which ends the joining.
    cells_[join_row_ - 1][join_column_ - 1] += bytes;
  }
  static std::size_t sequence_length(unsigned char lead) {
    if (lead >= 0xc2 && lead <= 0xdf) return 2;
    if (lead >= 0xe0 && lead <= 0xef) return 3;
    if (lead >= 0xf0 && lead <= 0xf4) return 4;
    return 0;
  }
  bool continues(unsigned char byte) const {
    if ((byte & 0xc0) != 0x80) return false;
    if (partial_.size() > 1) return true;
    const auto lead = static_cast<unsigned char>(partial_[0]);
    return !(lead == 0xe0 && byte < 0xa0) && !(lead == 0xed && byte > 0x9f) && !(lead == 0xf0 && byte < 0x90) &&
           !(lead == 0xf4 && byte > 0x8f);
  }
  void put_byte(unsigned char c) {
    if (!partial_.empty()) {
      if (continues(c)) {
        partial_ += static_cast<char>(c);
        if (partial_.size() == sequence_length(static_cast<unsigned char>(partial_[0]))) {
          const std::string whole = partial_;
          partial_.clear();
          character(whole);
        }
        return;
      }
      end_character();
    }
    if (c == '\n') {
      new_line();
    } else if (c == '\t') {
      if (wrap_pending_ || column_ >= 73) {
        new_line();
      } else {
        column_ = (column_ - 1) / 8 * 8 + 9;
        joinable_ = false;
      }
    } else if (c == '\a') {
      // the bell shows nothing
    } else if (c == '\r') {
      column_ = 1;
      wrap_pending_ = joinable_ = false;
    } else if (c == '\b') {
      if (!wrap_pending_) column_ = std::max(1, column_ - 1);
      wrap_pending_ = joinable_ = false;
    } else if (c < 0x20 || c == 0x7f) {
      glyph(replacement, 1);
    } else if (c < 0x80) {
      glyph(std::string(1, static_cast<char>(c)), 1);
    } else if (sequence_length(c) == 0) {
      glyph(replacement, 1);
    } else {
      partial_ = std::string(1, static_cast<char>(c));
    }
  }

  std::array<std::array<std::string, columns>, rows> cells_;
  int row_ = 1;
  int column_ = 1;
  bool wrap_pending_ = false;
  bool joinable_ = false;
  int join_row_ = 1;
  int join_column_ = 1;
  std::string partial_;
  int scrolled_ = 0;
  int clears_ = 0;
  std::deque<int> keys_;
  std::deque<std::string> lines_;
  std::vector<Snapshot> snapshots_;
  std::vector<Snapshot> before_moves_;
};

}  // namespace zephran::testing
