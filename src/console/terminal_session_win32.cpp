// The session on the Windows console: the console's input mode saved and
// put back however the program ends, a break (Ctrl-C, Ctrl-Break, the
// window closed) included, and the console backend in place of the
// descriptors' one while the standard input is the console.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdlib>

#include "console/terminal_session.h"
#include "console/win32_console.h"

namespace zephran::console {
namespace {

// What was changed, and how to undo it.
HANDLE console_input = INVALID_HANDLE_VALUE;
DWORD original_input_mode = 0;
volatile LONG input_mode_changed = 0;
Win32Console* keys_and_cells = nullptr;
Win32Console* screen = nullptr;  // the same, where it draws the screen too
WindowsBackend* console_backend = nullptr;
BreakStep break_step = nullptr;

// The handler runs on a thread of its own for each event: a second break
// waits here while the first one ends the program.
SRWLOCK break_lock = SRWLOCK_INIT;

HANDLE handle_of(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

bool is_console(HANDLE handle) {
  DWORD mode = 0;
  return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != FALSE;
}

// The default ends the process with this status; so do we, once the
// break step has removed the results file and the console is as it was.
BOOL WINAPI end_by_break(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) return FALSE;
  AcquireSRWLockExclusive(&break_lock);
  if (break_step != nullptr) break_step();
  restore_terminal();
  TerminateProcess(GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
  return TRUE;
}

void restore_at_exit() { end_terminal_session(); }

void guard_every_ending() {
  static bool guarded = false;
  if (guarded) return;
  guarded = true;
  std::atexit(restore_at_exit);
  SetConsoleCtrlHandler(end_by_break, TRUE);
}

// The console backend, made once and never destroyed: the exit path puts
// the console back after static objects are gone. Keys come from the
// console's events whenever the input is the console; the screen is drawn
// in its cells only when the output is the console too.
void route_to_console(HANDLE input, HANDLE output, int out_fd) {
  if (console_backend != nullptr) return;
  CONSOLE_SCREEN_BUFFER_INFO info{};
  const bool draws = is_console(output) && GetConsoleScreenBufferInfo(output, &info);
  keys_and_cells = new Win32Console(input, draws ? output : INVALID_HANDLE_VALUE, info);
  console_backend = draws ? new WindowsBackend(*keys_and_cells) : new WindowsBackend(*keys_and_cells, out_fd);
  if (draws) screen = keys_and_cells;
  new BackendOverride(*console_backend);  // the operations go there from now on
}

}  // namespace

void on_break(BreakStep step) {
  break_step = step;
  guard_every_ending();
}

// The descriptors' backend serves pipes and files, with the bytes as they
// are; with the console for input it is the console backend that reads.
Modes start_terminal_session(int in_fd, int out_fd) {
  restore_terminal();
  _setmode(in_fd, _O_BINARY);
  _setmode(out_fd, _O_BINARY);
  const HANDLE input = handle_of(in_fd);
  if (!is_console(input)) return Modes{};
  guard_every_ending();
  DWORD mode = 0;
  GetConsoleMode(input, &mode);
  console_input = input;
  original_input_mode = mode;
  if (SetConsoleMode(input, program_input_mode(mode))) InterlockedExchange(&input_mode_changed, 1);
  route_to_console(input, handle_of(out_fd), out_fd);
  return Modes{};
}

void restore_terminal() noexcept {
  if (InterlockedExchange(&input_mode_changed, 0) == 0) return;
  SetConsoleMode(console_input, original_input_mode);
  if (screen != nullptr) screen->leave_screen();
}

}  // namespace zephran::console

namespace zephran::console {

// Not from the break handler's thread: the screen's last rows are drawn
// only on the way out the program takes itself.
void end_terminal_session() noexcept {
  if (console_backend != nullptr) console_backend->flush();
  restore_terminal();
}

// The console keeps its picture while the program is away, and its window
// may be of any size: the screen is the 80x25 cells at its top left.
bool take_screen_lost() noexcept { return false; }

bool window_size(int, int&, int&) noexcept { return false; }

void note_screen_taken(bool) noexcept {}

}  // namespace zephran::console
