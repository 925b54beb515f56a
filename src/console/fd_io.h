// The console's reads and writes on file descriptors: whole writes despite
// signals and partial writes, and reads that can wait a limited time and
// wake when a signal asks the console to look at the terminal again. Each
// platform implements them with its own calls.
#pragma once

#include <cstddef>
#include <string_view>

#include "console/byte_keys.h"
#include "console/text_drawing.h"

namespace zephran::console {

// Writes all of bytes, or gives up on an error the descriptor will not get
// over. Async-signal-safe, so signal handlers may use it.
bool write_all(int fd, std::string_view bytes) noexcept;

// A pipe that signal handlers write to, so that a wait for input ends.
// Opened once; without it, waits end only on input.
void open_wake_pipe() noexcept;
// Async-signal-safe.
void wake_up() noexcept;

// The window's size, when the terminal on fd tells it.
bool window_size(int fd, int& rows, int& columns) noexcept;

// Bytes from an input descriptor, read in chunks but handed out one at a
// time, so type-ahead is kept in the order typed.
class FdByteSource : public ByteSource {
 public:
  explicit FdByteSource(int fd) : fd_(fd) {}

  Result next(unsigned char& byte, int timeout_ms) override {
    if (next_ == end_) {
      const Result refilled = refill(timeout_ms);
      if (refilled != Result::byte) return refilled;
    }
    byte = buffer_[next_++];
    return Result::byte;
  }
  bool has_buffered() const override { return next_ < end_; }
  void wait_for_wake() override;
  // A terminal in the program's mode, whose reads return at once: there a
  // read of nothing is no end of input.
  void set_keyboard(bool keyboard) { keyboard_ = keyboard; }

 private:
  Result refill(int timeout_ms);

  int fd_;
  bool keyboard_ = false;
  unsigned char buffer_[256] = {};
  std::size_t next_ = 0;
  std::size_t end_ = 0;
  bool ended_ = false;
};

class FdSink : public ByteSink {
 public:
  explicit FdSink(int fd) : fd_(fd) {}
  void write(std::string_view bytes) override { write_all(fd_, bytes); }

 private:
  int fd_;
};

class FdWindow : public Window {
 public:
  explicit FdWindow(int fd) : fd_(fd) {}
  bool size(int& rows, int& columns) override { return window_size(fd_, rows, columns); }

 private:
  int fd_;
};

}  // namespace zephran::console
