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
// The program writes its own line ends, so the terminal's wrap is off
// while it runs.
constexpr std::string_view autowrap_off = "\x1b[?7l";
constexpr std::string_view autowrap_on = "\x1b[?7h";
constexpr std::string_view show_cursor = "\x1b[?25h";
// The shell's prompt goes below the last screen, as the DOS prompt did,
// rather than behind its last text.
constexpr std::string_view next_line = "\r\n";

// Signals whose default action ends the program, besides the real-time
// ones: each puts the terminal back first, then ends the program as it
// would have.
constexpr int ending_signals[] = {SIGHUP,  SIGINT,    SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,    SIGFPE,
                                  SIGUSR1, SIGSEGV,   SIGUSR2, SIGPIPE, SIGALRM, SIGTERM, SIGSTKFLT, SIGXCPU,
                                  SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSYS};

// What was changed, and how to undo it; plain data for the signal handlers.
int terminal_in_fd = -1;
int terminal_out_fd = -1;
termios original_mode{};
volatile std::sig_atomic_t keyboard_taken = 0;  // the session runs the keyboard in our mode
volatile std::sig_atomic_t screen_taken = 0;    // the session writes escape sequences
volatile std::sig_atomic_t mode_changed = 0;
volatile std::sig_atomic_t scrolling_confined = 0;
volatile std::sig_atomic_t escapes_written = 0;
volatile std::sig_atomic_t screen_lost = 0;
BreakStep break_step = nullptr;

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

// TCSANOW: nothing typed ahead is flushed, and no wait on output. The mode
// is read afresh each time, so that what the user set with stty while the
// program was stopped is what the end puts back.
bool enter_program_mode(int fd) noexcept {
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

bool is_ending(int signal_number) {
  for (const int ending : ending_signals) {
    if (ending == signal_number) return true;
  }
  return signal_number >= SIGRTMIN && signal_number <= SIGRTMAX;
}

void set_handler(int signal_number, void (*handler)(int)) noexcept {
  struct sigaction action {};
  action.sa_handler = handler;
  sigfillset(&action.sa_mask);  // no handler runs inside another
  action.sa_flags = SA_RESTART;
  sigaction(signal_number, &action, nullptr);
}

void set_default(int signal_number) noexcept {
  struct sigaction by_default {};
  by_default.sa_handler = SIG_DFL;
  sigemptyset(&by_default.sa_mask);
  sigaction(signal_number, &by_default, nullptr);
}

extern "C" void end_by_signal(int signal_number) {
  const int saved_errno = errno;
  if (break_step != nullptr) break_step();
  restore_terminal();
  set_default(signal_number);
  // Still blocked here; it ends the process as soon as the handler returns.
  raise(signal_number);
  errno = saved_errno;
}

// The shell gets the terminal as it was; the program stops here until
// continued, and the handler of SIGCONT takes the terminal again.
extern "C" void stop_for_shell(int) {
  const int saved_errno = errno;
  restore_terminal();
  set_default(SIGTSTP);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  raise(SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &stop, nullptr);  // the stop happens here
  set_handler(SIGTSTP, stop_for_shell);
  errno = saved_errno;
}

// The modes again, whoever changed them while the program was stopped;
// the screen is painted again in the program's own flow.
extern "C" void continue_after_stop(int) {
  const int saved_errno = errno;
  if (keyboard_taken) {
    if (mode_changed) {
      const termios mode = program_mode(original_mode);
      tcsetattr(terminal_in_fd, TCSANOW, &mode);
    } else {
      enter_program_mode(terminal_in_fd);
    }
  }
  if (screen_taken) {
    screen_lost = 1;
    wake_up();
  }
  errno = saved_errno;
}

extern "C" void window_resized(int) {
  if (!screen_taken) return;
  screen_lost = 1;
  wake_up();
}

// A signal the program was started with ignored (nohup) stays ignored, and
// one that something else handles (a sanitizer's fault handler) is left to it.
void take_signal(int signal_number, void (*handler)(int)) {
  struct sigaction previous {};
  if (sigaction(signal_number, nullptr, &previous) != 0) return;
  if ((previous.sa_flags & SA_SIGINFO) != 0 || previous.sa_handler != SIG_DFL) return;
  set_handler(signal_number, handler);
}

void restore_at_exit() { restore_terminal(); }

void guard_every_ending() {
  static bool guarded = false;
  if (guarded) return;
  guarded = true;
  std::atexit(restore_at_exit);
  open_wake_pipe();
  for (int signal_number = 1; signal_number <= SIGRTMAX; ++signal_number) {
    if (is_ending(signal_number)) take_signal(signal_number, end_by_signal);
  }
  take_signal(SIGTSTP, stop_for_shell);
  take_signal(SIGCONT, continue_after_stop);
  take_signal(SIGWINCH, window_resized);
}

}  // namespace

void on_break(BreakStep step) {
  break_step = step;
  guard_every_ending();
}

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
  if (keyboard_terminal) {
    modes.keyboard = enter_program_mode(in_fd);
    keyboard_taken = modes.keyboard ? 1 : 0;
  }
  if (modes.escapes) {
    screen_taken = 1;
    escapes_written = 1;
    write_all(out_fd, autowrap_off);
    confine_to_screen_rows(out_fd);
  }
  return modes;
}

void restore_terminal() noexcept {
  sigset_t everything;
  sigset_t previous_mask;
  sigfillset(&everything);
  sigprocmask(SIG_BLOCK, &everything, &previous_mask);
  char undo[free_scrolling.size() + autowrap_on.size() + show_cursor.size() + next_line.size()];
  std::size_t undo_length = 0;
  const auto add = [&undo, &undo_length](std::string_view bytes) {
    std::memcpy(undo + undo_length, bytes.data(), bytes.size());
    undo_length += bytes.size();
  };
  if (scrolling_confined) {
    add(free_scrolling);
    scrolling_confined = 0;
  }
  if (escapes_written) {
    add(autowrap_on);
    add(show_cursor);
    add(next_line);
    escapes_written = 0;
  }
  if (undo_length > 0) write_all(terminal_out_fd, {undo, undo_length});
  if (mode_changed) {
    tcsetattr(terminal_in_fd, TCSANOW, &original_mode);
    mode_changed = 0;
  }
  sigprocmask(SIG_SETMASK, &previous_mask, nullptr);
}

void end_terminal_session() noexcept {
  keyboard_taken = 0;
  screen_taken = 0;
  restore_terminal();
}

bool take_screen_lost() noexcept {
  if (!screen_lost) return false;
  screen_lost = 0;
  return true;
}

bool window_size(int fd, int& rows, int& columns) noexcept {
  winsize size{};
  if (ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0) return false;
  rows = size.ws_row;
  columns = size.ws_col;
  return true;
}

void note_screen_taken(bool confined) noexcept {
  escapes_written = 1;
  scrolling_confined = confined ? 1 : 0;
}

}  // namespace zephran::console
