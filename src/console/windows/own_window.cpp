#include "console/windows/own_window.h"

namespace zephran::console {
namespace {

// In the middle of the row, as the screens' own key waits stand.
constexpr int notice_row = 20;
constexpr int notice_column = 24;

}  // namespace

bool window_of_its_own(int console_processes) { return console_processes == 1; }

void hold_window(CellConsole& console, int console_processes) {
  if (!console.draws_cells() || !window_of_its_own(console_processes)) return;
  console.move_to(notice_row, notice_column);
  console.put(close_window_notice.data(), close_window_notice.size());
  console.key();  // at the end of the input no key will come: the window closes as it would have
}

void hold_window_after_message(ConsoleDevice& keys, ByteSink& out, int console_processes) {
  if (!window_of_its_own(console_processes)) return;
  out.write(close_window_notice);
  out.write("\n");
  ConsoleKeys(keys).next_code();
}

}  // namespace zephran::console
