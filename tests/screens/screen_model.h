// A console double for driving the screens without a terminal: scripted
// keys and lines, and an 80x25 screen that follows the terminal's tab
// stops, wrap and scroll.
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
  using Rows = std::array<std::string, console::screen_rows>;

  ScreenModel() { blank(); }

  // Input, consumed in order.
  void type_keys(std::initializer_list<int> codes) { keys_.insert(keys_.end(), codes); }
  void type_line(std::string text) { lines_.push_back(std::move(text)); }

  // Row r (1-based) as shown, trailing blanks kept: 80 characters.
  const std::string& row(int r) const { return cells_[r - 1]; }
  std::string text_at(int r, int column, std::size_t count) const { return row(r).substr(column - 1, count); }
  int cursor_row() const { return row_; }
  int cursor_column() const { return column_; }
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
    before_moves_.push_back({cells_, row_, column_, before_moves_.size()});
    row_ = row;
    column_ = column;
  }
  void put(const char* bytes, std::size_t count) override {
    for (std::size_t i = 0; i < count; ++i) put_byte(bytes[i]);
  }
  int key() override {
    if (keys_.empty()) throw ScriptEnded{};
    snapshots_.push_back({cells_, row_, column_, before_moves_.size()});
    const int code = keys_.front();
    keys_.pop_front();
    return code;
  }
  void line(char* buffer, std::size_t max_chars) override {
    if (lines_.empty()) throw ScriptEnded{};
    std::string text = lines_.front().substr(0, max_chars);
    lines_.pop_front();
    text.copy(buffer, text.size());
    buffer[text.size()] = '\0';
    put((text + "\n").data(), text.size() + 1);
  }

 private:
  void blank() {
    cells_.fill(std::string(console::screen_columns, ' '));
    row_ = 1;
    column_ = 1;
  }
  void new_line() {
    column_ = 1;
    if (row_ < console::screen_rows) {
      ++row_;
      return;
    }
    for (int r = 0; r + 1 < console::screen_rows; ++r) cells_[r] = cells_[r + 1];
    cells_.back() = std::string(console::screen_columns, ' ');
  }
  void put_byte(char c) {
    if (c == '\n') {
      new_line();
    } else if (c == '\t') {
      column_ = std::min(console::screen_columns, (column_ - 1) / 8 * 8 + 9);
    } else if (c == '\a') {
      // the bell shows nothing
    } else {
      // Like a terminal, the wrap happens when a character is written past
      // the last column, not when the last column is filled.
      if (column_ > console::screen_columns) new_line();
      cells_[row_ - 1][column_ - 1] = c;
      ++column_;
    }
  }

  Rows cells_;
  int row_ = 1;
  int column_ = 1;
  int clears_ = 0;
  std::deque<int> keys_;
  std::deque<std::string> lines_;
  std::vector<Snapshot> snapshots_;
  std::vector<Snapshot> before_moves_;
};

}  // namespace zephran::testing
