/*
 * Formats the sequences that carry numbers into a Sequence's own buffer, returned by value, so a
 * view() lasts only as long as its Sequence.
 */
#include "console/vt.h"

#include <cstdio>
#include <cstring>

namespace zephran::console::vt {

Sequence cursor_to(int row, int column) {
  Sequence sequence;
  // Two ints of at most 11 characters each make 26 bytes, so snprintf's length stays within
  // text_'s 32.
  const int length = std::snprintf(sequence.text_, sizeof sequence.text_, "\x1b[%d;%dH", row, column);
  sequence.length_ = static_cast<std::size_t>(length);
  return sequence;
}

Sequence cursor_to_column(int column) {
  Sequence sequence;
  const int length = std::snprintf(sequence.text_, sizeof sequence.text_, "\x1b[%dG", column);
  sequence.length_ = static_cast<std::size_t>(length);
  return sequence;
}

Sequence screen_set_up(int window_rows) {
  Sequence sequence;
  // A 30-row window gets region 1;25, one of 25 rows the whole window; %s relies on the views
  // being NUL-terminated literals.
  const int length = confines_scrolling(window_rows)
                         ? std::snprintf(sequence.text_, sizeof sequence.text_, "%s\0337\033[1;%dr\0338",
                                         autowrap_off.data(), screen_rows)
                         : std::snprintf(sequence.text_, sizeof sequence.text_, "%s%s", autowrap_off.data(),
                                         whole_window_scrolling.data());
  sequence.length_ = static_cast<std::size_t>(length);
  return sequence;
}

}  // namespace zephran::console::vt
