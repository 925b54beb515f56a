// Key codes from a source of bytes: a terminal's bytes through the key
// decoder, or a stream's bytes as they are. Any byte source serves: a file
// descriptor, or a browser terminal's input, whose wait may suspend.
#pragma once

#include "console/core.h"
#include "console/key_decoder.h"

namespace zephran::console {

class ByteSource {
 public:
  enum class Result { byte, timeout, end, woken };

  virtual ~ByteSource() = default;
  // Waits up to timeout_ms (-1: without limit) for the next byte. The end
  // of input is final: every later call sees it. Woken: the terminal's
  // picture was lost (the program stopped and continued, the window resized).
  virtual Result next(unsigned char& byte, int timeout_ms) = 0;
  // Whether a byte is there already, read ahead.
  virtual bool has_buffered() const { return false; }
  // Waits for a wake-up alone, leaving the input unread. A source that is
  // never woken returns at once: its window must then always fit.
  virtual void wait_for_wake() {}
};

// A terminal's keys: cursor and function keys as 0 and their scan code,
// an Esc alone after its timeout, CR LF as one Enter.
class TerminalKeys : public KeySource {
 public:
  explicit TerminalKeys(ByteSource& bytes) : bytes_(bytes) {}
  bool keyboard() const override { return true; }
  int next_code(ScreenOutput& drawn) override;
  void wait_for_change() override { bytes_.wait_for_wake(); }

 private:
  ByteSource& bytes_;
  KeyDecoder decoder_;
};

// A stream's bytes, each a key code; lines are read up to a line feed.
class StreamKeys : public KeySource {
 public:
  explicit StreamKeys(ByteSource& bytes) : bytes_(bytes) {}
  bool keyboard() const override { return false; }
  int next_code(ScreenOutput& drawn) override;
  void wait_for_change() override { bytes_.wait_for_wake(); }

 private:
  ByteSource& bytes_;
};

}  // namespace zephran::console
