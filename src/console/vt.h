// The terminal's escape sequences, every one the program writes, and the
// screen set-up that the session's start and every repaint write.
#pragma once

#include <cstddef>
#include <string_view>

#include "console/screen_model.h"

namespace zephran::console::vt {

// Default colours, blank cells, cursor home.
inline constexpr std::string_view clear_screen = "\x1b[0m\x1b[2J\x1b[H";
// The program writes its own line ends, so the terminal's wrap is off
// while it runs: the model's line ends are the only ones on a terminal of
// any width.
inline constexpr std::string_view autowrap_off = "\x1b[?7l";
inline constexpr std::string_view autowrap_on = "\x1b[?7h";
inline constexpr std::string_view show_cursor = "\x1b[?25h";
// The whole window scrolls again, the cursor kept where it is (setting the
// region homes it; ESC 7 and ESC 8 save and restore it, written in octal
// as "\x1b7" would be one hex escape).
inline constexpr std::string_view whole_window_scrolling = "\0337\033[r\0338";

// A sequence with numbers in it, built where it is written.
class Sequence {
 public:
  std::string_view view() const { return {text_, length_}; }

 private:
  friend Sequence cursor_to(int row, int column);
  friend Sequence cursor_to_column(int column);
  friend Sequence screen_set_up(int window_rows);
  char text_[32] = {};
  std::size_t length_ = 0;
};

Sequence cursor_to(int row, int column);
Sequence cursor_to_column(int column);

// Whether scrolling is kept to the screen's rows: on a window taller than
// the screen, whose rows below it then stay as they are.
inline bool confines_scrolling(int window_rows) { return window_rows > screen_rows; }

// The terminal made ready for the screen: its wrap off, and scrolling
// confined to the screen's rows or given the whole window.
Sequence screen_set_up(int window_rows);

}  // namespace zephran::console::vt
