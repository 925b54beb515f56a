// The terminal's state for the run: our input mode, scroll region and wrap
// in, and the terminal exactly as it was put back however the program ends
// or stops.
#pragma once

#include "console/fd_backend.h"

namespace zephran::console {

// Puts the terminal on in_fd/out_fd into the program's mode and says which
// modes the console runs in: keys are read one at a time whenever in_fd is
// a terminal, escape sequences written whenever out_fd is one. A descriptor
// that is not a terminal is left alone.
Modes start_terminal_session(int in_fd, int out_fd);

// Puts back what start_terminal_session changed. Safe to call twice, and
// async-signal-safe: it runs from the signal handlers too.
void restore_terminal() noexcept;

// Puts the terminal back for good: a later SIGCONT leaves it alone.
void end_terminal_session() noexcept;

// Whether the terminal's picture was lost since the last call: the program
// was stopped and continued, or the window was resized.
bool take_screen_lost() noexcept;

// The window's size, when the terminal tells it.
bool window_size(int fd, int& rows, int& columns) noexcept;

// The screen was drawn again with its scroll region confined or not: what
// restore_terminal has to undo.
void note_screen_taken(bool scrolling_confined) noexcept;

}  // namespace zephran::console
