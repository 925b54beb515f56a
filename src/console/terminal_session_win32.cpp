// The session on the Windows console: the console's input mode saved and
// put back however the program ends, a break (Ctrl-C, Ctrl-Break, the
// window closed) included, and the console backend in place of the
// descriptors' one while both standard handles are the console.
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
Win32Console* screen = nullptr;
BreakStep break_step = nullptr;

// A break waits while a hold lasts, as a blocked signal does on POSIX: the
// handler runs on a thread of its own. The program takes no hold, so a
// break ends it wherever it is, in a search, a listing or a key wait.
SRWLOCK hold_lock = SRWLOCK_INIT;
int hold_depth = 0;

HANDLE handle_of(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

bool is_console(HANDLE handle) {
  DWORD mode = 0;
  return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != FALSE;
}

// The default ends the process with this status; so do we, once the
// break step has removed the results file and the console is as it was.
BOOL WINAPI end_by_break(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) return FALSE;
  AcquireSRWLockExclusive(&hold_lock);
  if (break_step != nullptr) break_step();
  restore_terminal();
  TerminateProcess(GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
  return TRUE;
}

void restore_at_exit() { restore_terminal(); }

void guard_every_ending() {
  static bool guarded = false;
  if (guarded) return;
  guarded = true;
  std::atexit(restore_at_exit);
  SetConsoleCtrlHandler(end_by_break, TRUE);
}

// The console backend, made once and never destroyed: the exit path puts
// the console back after static objects are gone.
void route_to_console(HANDLE input, HANDLE output, const CONSOLE_SCREEN_BUFFER_INFO& info) {
  if (screen != nullptr) return;
  screen = new Win32Console(input, output, info);
  new BackendOverride(*new WindowsBackend(*screen));  // the operations go there from now on
}

}  // namespace

void on_break(BreakStep step) {
  break_step = step;
  guard_every_ending();
}

BreaksHeld::BreaksHeld() {
  if (hold_depth++ == 0) {
    AcquireSRWLockExclusive(&hold_lock);
    outermost_ = true;
  }
}

BreaksHeld::~BreaksHeld() {
  --hold_depth;
  if (outermost_) ReleaseSRWLockExclusive(&hold_lock);
}

// The descriptors' backend serves pipes and files, with the bytes as they
// are; on the console it is the console backend that reads and draws.
Modes start_terminal_session(int in_fd, int out_fd) {
  restore_terminal();
  _setmode(in_fd, _O_BINARY);
  _setmode(out_fd, _O_BINARY);
  const HANDLE input = handle_of(in_fd);
  const HANDLE output = handle_of(out_fd);
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!is_console(input) || !is_console(output) || !GetConsoleScreenBufferInfo(output, &info)) return Modes{};
  guard_every_ending();
  DWORD mode = 0;
  GetConsoleMode(input, &mode);
  console_input = input;
  original_input_mode = mode;
  if (SetConsoleMode(input, program_input_mode(mode))) InterlockedExchange(&input_mode_changed, 1);
  route_to_console(input, output, info);
  return Modes{};
}

void restore_terminal() noexcept {
  if (InterlockedExchange(&input_mode_changed, 0) == 0) return;
  SetConsoleMode(console_input, original_input_mode);
  if (screen != nullptr) screen->leave_screen();
}

}  // namespace zephran::console
