// The console's reads and writes on file descriptors: whole writes despite
// signals and partial writes, and reads that can wait a limited time and
// wake when a signal asks the console to look at the terminal again.
#pragma once

#include <cstddef>
#include <string_view>

namespace zephran::console {

// Writes all of bytes, or gives up on an error the descriptor will not get
// over. Async-signal-safe, so signal handlers may use it.
bool write_all(int fd, std::string_view bytes) noexcept;

// A pipe that signal handlers write to, so that a wait for input ends.
// Opened once; without it, waits end only on input.
void open_wake_pipe() noexcept;
// Async-signal-safe.
void wake_up() noexcept;

// Bytes from an input descriptor, read in chunks but handed out one at a
// time, so type-ahead is kept in the order typed.
class ByteSource {
 public:
  enum class Result { byte, timeout, end, woken };

  explicit ByteSource(int fd) : fd_(fd) {}

  // Waits up to timeout_ms (-1: without limit) for the next byte. The end of
  // input (end of file, a terminal hung up) is final: every later call sees it.
  Result next(unsigned char& byte, int timeout_ms) {
    if (next_ == end_) {
      const Result refilled = refill(timeout_ms);
      if (refilled != Result::byte) return refilled;
    }
    byte = buffer_[next_++];
    return Result::byte;
  }
  bool has_buffered() const { return next_ < end_; }
  // Waits for a wake-up alone, leaving the input unread.
  void wait_for_wake();

 private:
  Result refill(int timeout_ms);

  int fd_;
  unsigned char buffer_[256] = {};
  std::size_t next_ = 0;
  std::size_t end_ = 0;
  bool ended_ = false;
};

}  // namespace zephran::console
