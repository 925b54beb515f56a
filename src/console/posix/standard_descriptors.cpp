#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>

#include "console/platform.h"

namespace zephran::console {

// Each opens on the lowest free number, which is the one closed, as the
// lower ones are open by then.
void open_missing_standard_descriptors() noexcept {
  for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int opened = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) close(opened);
  }
}

}  // namespace zephran::console
