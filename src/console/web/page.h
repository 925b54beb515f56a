// What the console in a web page has instead of a terminal's signals.
#pragma once

namespace zephran::console {

// Ctrl-C, which a terminal turns into a break before the program sees it.
constexpr unsigned char page_break_key = 0x03;

// The break's step runs and the program ends as a break ends it.
[[noreturn]] void end_by_break();

}  // namespace zephran::console
