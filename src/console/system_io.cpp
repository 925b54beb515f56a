#include "console/system_io.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace zephran::console {
namespace {

enum class Wait { ready, timeout, failed };

Wait wait_for(int fd, short events, int timeout_ms) noexcept {
  pollfd watched{fd, events, 0};
  for (;;) {
    const int ready = poll(&watched, 1, timeout_ms);
    if (ready > 0) return Wait::ready;
    if (ready == 0) return Wait::timeout;
    if (errno != EINTR) return Wait::failed;
  }
}

}  // namespace

bool write_all(int fd, std::string_view bytes) noexcept {
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t count = write(fd, bytes.data() + written, bytes.size() - written);
    if (count > 0) {
      written += static_cast<std::size_t>(count);
    } else if (count < 0 && errno == EINTR) {
      continue;
    } else if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (wait_for(fd, POLLOUT, -1) == Wait::failed) return false;
    } else {
      return false;
    }
  }
  return true;
}

ByteSource::Result ByteSource::next(unsigned char& byte, int timeout_ms) {
  if (next_ == end_) {
    const Result refilled = refill(timeout_ms);
    if (refilled != Result::byte) return refilled;
  }
  byte = buffer_[next_++];
  return Result::byte;
}

ByteSource::Result ByteSource::refill(int timeout_ms) {
  if (ended_) return Result::end;
  if (timeout_ms >= 0) {
    const Wait waited = wait_for(fd_, POLLIN, timeout_ms);
    if (waited == Wait::timeout) return Result::timeout;
    if (waited == Wait::failed) ended_ = true;
  }
  while (!ended_) {
    const ssize_t count = read(fd_, buffer_, sizeof buffer_);
    if (count > 0) {
      next_ = 0;
      end_ = static_cast<std::size_t>(count);
      return Result::byte;
    }
    if (count < 0 && errno == EINTR) continue;
    if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && wait_for(fd_, POLLIN, -1) == Wait::ready) continue;
    // End of file, or EIO from a terminal that hung up.
    ended_ = true;
  }
  return Result::end;
}

}  // namespace zephran::console
