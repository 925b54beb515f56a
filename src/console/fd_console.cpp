#include "console/fd_console.h"

namespace zephran::console {

FdConsole::FdConsole(int in_fd, int out_fd, Modes modes)
    : FdParts(in_fd, out_fd, modes),
      ConsoleCore(modes.keyboard ? static_cast<KeySource&>(terminal_keys) : stream_keys, drawing) {
  use(modes.line_keys);
  input.set_keyboard(modes.keyboard);
}

void FdConsole::set_modes(Modes modes) {
  flush();
  use(modes.keyboard ? static_cast<KeySource&>(terminal_keys) : stream_keys);
  use(modes.line_keys);
  input.set_keyboard(modes.keyboard);
  drawing.set_escapes(modes.escapes);
}

}  // namespace zephran::console
