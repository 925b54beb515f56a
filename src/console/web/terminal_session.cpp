// The session in a web page: its terminal is the program's alone, always
// 80x25, in the program's mode from the start; nothing to put back.
#include "console/terminal_session.h"

#include <emscripten.h>

#include <cstdlib>

#include "console/web/page.h"

namespace zephran::console {
namespace {

BreakStep break_step = nullptr;

// The page offers to start the program again once it has ended.
EM_JS(void, tell_page_program_ended, (int status), { Module.zephranEnded(status); });

// As a terminal's shell reports a program ended by SIGINT.
constexpr int break_status = 130;

}  // namespace

void on_break(BreakStep step) { break_step = step; }

void end_by_break() {
  if (break_step != nullptr) break_step();
  tell_page_program_ended(break_status);
  std::_Exit(break_status);
}

Modes start_terminal_session(int, int) { return Modes{true, true}; }
void restore_terminal() noexcept {}
// main has returned, or is about to: the program's run is over.
void end_terminal_session() noexcept { tell_page_program_ended(0); }
bool take_screen_lost() noexcept { return false; }
bool window_size(int, int&, int&) noexcept { return false; }
void note_screen_taken(bool) noexcept {}

}  // namespace zephran::console
