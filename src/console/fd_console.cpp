#include "console/fd_console.h"

namespace zephran::console {

void FdConsole::set_modes(Modes modes) {
  flush();
  use(keys_for(modes));
  drawing.set_escapes(modes.escapes);
}

}  // namespace zephran::console
