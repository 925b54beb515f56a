#include "console/terminal_session.h"

#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console/system_io.h"

namespace zephran::console {
namespace {

// Confines scrolling to the top 25 rows, keeping the cursor where it is
// (DECSTBM homes it), and later gives the whole screen back the same way.
// ESC 7 and ESC 8 save and restore the cursor (written in octal: "\x1b7" is one hex escape).
constexpr std::string_view confine_scrolling = "\0337\033[1;25r\0338";
constexpr std::string_view free_scrolling = "\0337\033[r\0338";
constexpr std::string_view show_cursor = "\x1b[?25h";
// The shell's prompt goes below the last screen, as the DOS prompt did,
// rather than behind its last text.
constexpr std::string_view next_line = "\r\n";

// The signals that end the program as they would by default, after the
// terminal is put back.
constexpr int ending_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};

// What was changed, and how to undo it; plain data for the signal handlers.
int terminal_in_fd = -1;
int terminal_out_fd = -1;
termios original_mode{};
volatile std::sig_atomic_t mode_changed = 0;
volatile std::sig_atomic_t scrolling_confined = 0;
volatile std::sig_atomic_t escapes_written = 0;
BreakStep break_step = nullptr;

sigset_t ending_signal_set() noexcept {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal_number : ending_signals) sigaddset(&set, signal_number);
  return set;
}

// Keys one at a time, unechoed. Ctrl-C still breaks; Ctrl-Z (26), Ctrl-\ (28),
// Ctrl-V (22), Ctrl-S and Ctrl-Q come as key codes as they did on the PC,
// and Enter comes as 13. Output processing stays, so "\n" starts a new row.
termios program_mode(const termios& from) {
  termios mode = from;
  mode.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN);
  mode.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON | ISTRIP);
  mode.c_cc[VMIN] = 1;
  mode.c_cc[VTIME] = 0;
  mode.c_cc[VSUSP] = _POSIX_VDISABLE;
  mode.c_cc[VQUIT] = _POSIX_VDISABLE;
  return mode;
}

// TCSANOW: nothing typed ahead is flushed, and no wait on output.
bool enter_program_mode(int fd) {
  if (tcgetattr(fd, &original_mode) != 0) return false;
  const termios mode = program_mode(original_mode);
  if (tcsetattr(fd, TCSANOW, &mode) != 0) return false;
  mode_changed = 1;
  return true;
}

void confine_to_screen_rows(int fd) {
  winsize size{};
  if (ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_row <= screen_rows) return;
  if (write_all(fd, confine_scrolling)) scrolling_confined = 1;
}

extern "C" void end_by_signal(int signal_number) {
  const int saved_errno = errno;
  if (break_step != nullptr) break_step();
  restore_terminal();
  struct sigaction by_default {};
  by_default.sa_handler = SIG_DFL;
  sigemptyset(&by_default.sa_mask);
  sigaction(signal_number, &by_default, nullptr);
  // Still blocked here; it ends the process as soon as the handler returns.
  raise(signal_number);
  errno = saved_errno;
}

// A signal the program was started with ignored (nohup) stays ignored.
void handle_ending_signals() {
  struct sigaction ours {};
  ours.sa_handler = end_by_signal;
  ours.sa_mask = ending_signal_set();
  for (const int signal_number : ending_signals) {
    struct sigaction previous {};
    if (sigaction(signal_number, nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN) continue;
    sigaction(signal_number, &ours, nullptr);
  }
}

void restore_at_exit() { restore_terminal(); }

void guard_every_ending() {
  static bool guarded = false;
  if (guarded) return;
  guarded = true;
  std::atexit(restore_at_exit);
  handle_ending_signals();
}

}  // namespace

void on_break(BreakStep step) {
  break_step = step;
  guard_every_ending();
}

BreaksHeld::BreaksHeld() {
  sigset_t held = ending_signal_set();
  sigaddset(&held, SIGPIPE);  // a reader of our output gone away
  sigprocmask(SIG_BLOCK, &held, &previous_);
}

BreaksHeld::~BreaksHeld() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }

Modes start_terminal_session(int in_fd, int out_fd) {
  restore_terminal();  // a second session starts from the terminal as it was
  Modes modes;
  modes.escapes = isatty(out_fd) == 1;
  const bool keyboard_terminal = isatty(in_fd) == 1;
  if (!modes.escapes && !keyboard_terminal) return modes;
  terminal_in_fd = in_fd;
  terminal_out_fd = out_fd;
  guard_every_ending();
  std::fflush(stdout);
  if (modes.escapes && keyboard_terminal) modes.keyboard = enter_program_mode(in_fd);
  if (modes.escapes) {
    escapes_written = 1;
    confine_to_screen_rows(out_fd);
  }
  return modes;
}

void restore_terminal() noexcept {
  const sigset_t ending = ending_signal_set();
  sigset_t previous_mask;
  sigprocmask(SIG_BLOCK, &ending, &previous_mask);
  char undo[free_scrolling.size() + show_cursor.size() + next_line.size()];
  std::size_t undo_length = 0;
  if (scrolling_confined) {
    std::memcpy(undo, free_scrolling.data(), free_scrolling.size());
    undo_length += free_scrolling.size();
    scrolling_confined = 0;
  }
  if (escapes_written) {
    std::memcpy(undo + undo_length, show_cursor.data(), show_cursor.size());
    undo_length += show_cursor.size();
    std::memcpy(undo + undo_length, next_line.data(), next_line.size());
    undo_length += next_line.size();
    escapes_written = 0;
  }
  if (undo_length > 0) write_all(terminal_out_fd, {undo, undo_length});
  if (mode_changed) {
    tcsetattr(terminal_in_fd, TCSANOW, &original_mode);
    mode_changed = 0;
  }
  sigprocmask(SIG_SETMASK, &previous_mask, nullptr);
}

}  // namespace zephran::console
