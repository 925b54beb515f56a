// The descriptors' reads and writes with Windows' C runtime, for pipes and
// files: the console itself is read and drawn through its own calls.
#include "console/fd_io.h"

#include <io.h>

#include <cerrno>
#include <climits>

namespace zephran::console {

bool write_all(int fd, std::string_view bytes) noexcept {
  std::size_t written = 0;
  while (written < bytes.size()) {
    const std::size_t left = bytes.size() - written;
    const int count = _write(fd, bytes.data() + written, static_cast<unsigned>(left < INT_MAX ? left : INT_MAX));
    if (count > 0) {
      written += static_cast<std::size_t>(count);
    } else if (count < 0 && errno == EINTR) {
      continue;
    } else {
      return false;
    }
  }
  return true;
}

// Nothing on Windows asks the console to look at its window again.
void open_wake_pipe() noexcept {}

void wake_up() noexcept {}

void FdByteSource::wait_for_wake() {}

// The console keeps its picture while the program is away, and its window
// may be of any size: the screen is the 80x25 cells at its top left.
bool window_size(int, int&, int&) noexcept { return false; }

// A pipe cannot be waited on for a limited time; only the keyboard needs
// that, and keys come from the console's events.
ByteSource::Result FdByteSource::refill(int) {
  while (!ended_) {
    const int count = _read(fd_, buffer_, sizeof buffer_);
    if (count > 0) {
      next_ = 0;
      end_ = static_cast<std::size_t>(count);
      return Result::byte;
    }
    if (count < 0 && errno == EINTR) continue;
    ended_ = true;  // end of file, or a pipe whose writer has gone
  }
  return Result::end;
}

}  // namespace zephran::console
