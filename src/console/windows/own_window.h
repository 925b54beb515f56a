// A console window of the program's own (started by a double click)
// closes when the program ends, so what it wrote last stays there until a
// key is pressed, saying so in one line; on a console that it shares (a
// console window's shell) it ends at once. GetConsoleProcessList tells
// which: one process on the console is the program alone.
#pragma once

#include <string_view>

#include "console/console_cells.h"
#include "texts/texts.h"

namespace zephran::console {

inline constexpr std::string_view close_window_notice = texts::close_window;

// console_processes as GetConsoleProcessList counts them; 0 when it fails.
bool window_of_its_own(int console_processes);

// After the closing notice, on a window of its own that shows the screen:
// the notice two rows below "Thanks!", then a key.
void hold_window(CellConsole& console, int console_processes);

// After a message written as text to out, with no screen: the notice on a
// line of its own, then a key from the console's events.
void hold_window_after_message(ConsoleDevice& keys, ByteSink& out, int console_processes);

}  // namespace zephran::console
