// Reads and writes that fail part way, to put in the data room's
// system-call seam: a file that breaks after some bytes, a disk that fills.
#pragma once

#include <errno.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>

namespace zephran::testing {

// Reads deliver the file's next bytes_before_error bytes, then fail.
inline std::size_t bytes_before_error = 0;
inline ssize_t read_then_fail(int descriptor, void* bytes, std::size_t count) {
  if (bytes_before_error == 0) {
    errno = EIO;
    return -1;
  }
  const ssize_t got = ::read(descriptor, bytes, std::min(count, bytes_before_error));
  if (got > 0) bytes_before_error -= static_cast<std::size_t>(got);
  return got;
}

// A disk with room for this many more bytes.
inline std::size_t room_left = 0;
inline ssize_t write_until_full(int descriptor, const void* bytes, std::size_t count) {
  if (room_left == 0) {
    errno = ENOSPC;
    return -1;
  }
  const ssize_t written = ::write(descriptor, bytes, std::min(count, room_left));
  if (written > 0) room_left -= static_cast<std::size_t>(written);
  return written;
}

}  // namespace zephran::testing
