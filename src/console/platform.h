// What each platform's folder gives the operations and the session.
#pragma once

#include "console/console.h"

namespace zephran::console::platform {

// The console on the standard handles, made on first use.
Backend& standard_console();
// The terminal in the program's mode, and the console drawing on it.
void start_session();
// The one place after the program's end: what was drawn is out, a
// platform's last step is taken, and the terminal is put back.
void end_session(Ending ending);

}  // namespace zephran::console::platform
