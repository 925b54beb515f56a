/*
 * Switches a running console's key source, editing characters and escape drawing together.
 */
#include "console/fd_console.h"

namespace zephran::console {

void FdConsole::set_modes(Modes modes) {
  // What was drawn under the old modes goes out first.
  flush();
  use(keys_for(modes));
  use_keyboard(modes);
  drawing.set_escapes(modes.escapes);
}

void FdConsole::use_keyboard(Modes modes) {
  use(modes.line_keys);
  input.set_keyboard(modes.keyboard);
}

}  // namespace zephran::console
