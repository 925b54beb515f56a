// The console's reads and writes on file descriptors: whole writes despite
// signals and partial writes, and reads that can wait a limited time.
#pragma once

#include <cstddef>
#include <string_view>

namespace zephran::console {

// Writes all of bytes, or gives up on an error the descriptor will not get
// over. Async-signal-safe, so signal handlers may use it.
bool write_all(int fd, std::string_view bytes) noexcept;

// Bytes from an input descriptor, read in chunks but handed out one at a
// time, so type-ahead is kept in the order typed.
class ByteSource {
 public:
  enum class Result { byte, timeout, end };

  explicit ByteSource(int fd) : fd_(fd) {}

  // Waits up to timeout_ms (-1: without limit) for the next byte. The end of
  // input (end of file, a terminal hung up) is final: every later call sees it.
  Result next(unsigned char& byte, int timeout_ms);

 private:
  Result refill(int timeout_ms);

  int fd_;
  unsigned char buffer_[256] = {};
  std::size_t next_ = 0;
  std::size_t end_ = 0;
  bool ended_ = false;
};

}  // namespace zephran::console
