// zephran-keycodes: shows the code of every key as the program reads it, for
// finding out what a terminal sends. Ctrl-C ends it.
#include "console/console.h"

namespace console = zephran::console;

namespace {

[[noreturn]] void show_codes() {
  console::write_text("Press keys to see their codes; Ctrl-C ends.\n");
  for (;;) {
    const int code = console::read_key();
    if (code == 0) {
      console::write_text("0 %d\n", console::read_key());
    } else {
      console::write_text("%d\n", code);
    }
  }
}

}  // namespace

int main() {
  console::Session session;
  session.end(session.run(show_codes));
  return 0;
}
