// The terminal's state for the run: our input mode and scroll region in,
// and the terminal exactly as it was put back however the program ends.
#pragma once

#include "console/fd_backend.h"

namespace zephran::console {

// Puts the terminal on in_fd/out_fd into the program's mode and says which
// modes the console runs in. A descriptor that is not a terminal is left
// alone: no termios call is made unless both are terminals.
Modes start_terminal_session(int in_fd, int out_fd);

// Puts back what start_terminal_session changed. Safe to call twice, and
// async-signal-safe: it runs from the signal handlers too.
void restore_terminal() noexcept;

}  // namespace zephran::console
