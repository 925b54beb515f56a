// The session on the Windows console: the console's input mode saved and
// put back however the program ends, a break (Ctrl-C, Ctrl-Break, the
// window closed) included, and the console on the console's own calls
// while the standard input is the console, on the descriptors otherwise.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "console/console_cells.h"
#include "console/fd_console.h"
#include "console/platform.h"
#include "console/windows/own_window.h"
#include "console/windows/win32_console.h"

namespace zephran::console {
namespace {

// What was changed, and how to undo it.
HANDLE console_input = INVALID_HANDLE_VALUE;
DWORD original_input_mode = 0;
volatile LONG input_mode_changed = 0;
Win32Console* screen = nullptr;  // the console's device, where it draws the screen too
ConsoleCore* console_in_use = nullptr;
CellConsole* window_cells = nullptr;  // the same, where it draws in the window's cells
// The screens have returned: only the window's last key wait is left.
volatile LONG session_over = 0;

// The handler runs on a thread of its own for each event: a second break
// waits here while the first one ends the program.
SRWLOCK break_lock = SRWLOCK_INIT;

void restore_console() noexcept {
  if (InterlockedExchange(&input_mode_changed, 0) == 0) return;
  SetConsoleMode(console_input, original_input_mode);
  if (screen != nullptr) screen->leave_screen();
}

// The default ends the process with this status; so do we, once the
// break step has removed the results file and the console is as it was.
// After the closing notice the user has left already, and a break is one
// more key that closes the window: the program ends as it would have.
BOOL WINAPI end_by_break(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) return FALSE;
  AcquireSRWLockExclusive(&break_lock);
  platform::take_break_step();
  restore_console();
  const bool finished = InterlockedCompareExchange(&session_over, 0, 0) != 0;
  TerminateProcess(GetCurrentProcess(), finished ? 0 : STATUS_CONTROL_C_EXIT);
  return TRUE;
}

// Not from the break handler's thread: the screen's last rows are drawn
// only on the way out the program takes itself.
void end_console_session() {
  if (console_in_use != nullptr) console_in_use->flush();
  restore_console();
}

void restore_at_exit() { end_console_session(); }

void guard_every_ending() {
  static bool guarded = false;
  if (guarded) return;
  guarded = true;
  std::atexit(restore_at_exit);
  SetConsoleCtrlHandler(end_by_break, TRUE);
}

// On pipes and files: the bytes as they are, and a plain transcript.
FdConsole& fd_console() {
  static FdConsole console(_fileno(stdin), _fileno(stdout), Modes{});
  return console;
}

// The console's own, made once and never destroyed: the exit path puts
// the console back after static objects are gone. Keys come from the
// console's events whenever the input is the console; the screen is drawn
// in its cells only when the output is the console too.
ConsoleCore& make_console(HANDLE input, HANDLE output, int out_fd) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  const bool draws = is_console(output) && GetConsoleScreenBufferInfo(output, &info);
  auto* const device = new Win32Console(input, draws ? output : INVALID_HANDLE_VALUE, info);
  if (draws) {
    screen = device;
    window_cells = new CellConsole(*device);
    window_cells->take_screen();
    return *window_cells;
  }
  return *new CellConsole(*device, *new FdSink(out_fd));
}

// The descriptors serve pipes and files, with the bytes as they are; with
// the console for input it is the console's own calls that read.
ConsoleCore& start_console(int in_fd, int out_fd) {
  _setmode(in_fd, _O_BINARY);
  _setmode(out_fd, _O_BINARY);
  const HANDLE input = handle_of(in_fd);
  if (!is_console(input)) return fd_console();
  guard_every_ending();
  DWORD mode = 0;
  GetConsoleMode(input, &mode);
  console_input = input;
  original_input_mode = mode;
  if (SetConsoleMode(input, program_input_mode(mode))) InterlockedExchange(&input_mode_changed, 1);
  return make_console(input, handle_of(out_fd), out_fd);
}

}  // namespace

namespace platform {

void guard_breaks() { guard_every_ending(); }

Backend& standard_console() { return console_in_use != nullptr ? *console_in_use : fd_console(); }

void start_session() {
  if (console_in_use == nullptr) console_in_use = &start_console(_fileno(stdin), _fileno(stdout));
}

// Started by a double click, the window would close with the closing
// notice in it; after the end of the input no key would come to keep it.
void end_session(Ending ending) {
  InterlockedExchange(&session_over, 1);
  if (ending == Ending::closing_notice && window_cells != nullptr) hold_window(*window_cells, console_processes());
  end_console_session();
}

}  // namespace platform
}  // namespace zephran::console
