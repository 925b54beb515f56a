// The console on a pair of file descriptors: a terminal, or pipes and files.
#pragma once

#include <cstddef>
#include <string_view>

#include "console/console.h"
#include "console/key_decoder.h"
#include "console/screen_model.h"
#include "console/system_io.h"

namespace zephran::console {

struct Modes {
  bool keyboard = false;  // input is a terminal in our mode: keys are decoded and lines edited here
  bool escapes = false;   // output is a terminal: the screen is drawn with escape sequences
};

// What is written, gathered so that it goes out in few writes: a call's
// text in one, a long listing in large blocks.
class OutputBuffer {
 public:
  explicit OutputBuffer(int fd) : fd_(fd) {}
  void add(std::string_view bytes);
  // Makes room for bytes to go out in the same write.
  void reserve(std::size_t bytes);
  void flush();
  bool empty() const { return length_ == 0; }

 private:
  int fd_;
  char bytes_[64 * 1024];
  std::size_t length_ = 0;
};

// Draws the screen model's changes: on a terminal with escape sequences,
// in a transcript as plain text that never goes back up.
class FdDrawing : public ScreenOutput {
 public:
  FdDrawing(OutputBuffer& out, bool escapes) : out_(&out), escapes_(escapes) {}
  void set_escapes(bool escapes) { escapes_ = escapes; }
  // While the window is too small, the screen is kept but not drawn.
  void set_suspended(bool suspended) { suspended_ = suspended; }
  bool at_line_start() const { return at_line_start_; }

  void clear() override;
  void move(const Cursor& from, const Cursor& to) override;
  void step_back(const Cursor& from, const Cursor& to) override;
  void text(std::string_view glyphs) override;
  void stray(unsigned char byte) override;
  void line_end() override;
  void tab(const Cursor& from, int column) override;
  void bell() override;

 private:
  void send(std::string_view bytes);
  void place(const Cursor& to);

  OutputBuffer* out_;
  bool escapes_;
  bool suspended_ = false;
  bool at_line_start_ = true;
};

class FdBackend : public Backend {
 public:
  FdBackend(int in_fd, int out_fd, Modes modes);
  ~FdBackend() override { flush(); }
  FdBackend(const FdBackend&) = delete;
  FdBackend& operator=(const FdBackend&) = delete;

  void set_modes(Modes modes);
  // Where the window is too small for the screen, it says so instead, and
  // the screen is kept until the window is large enough.
  void fit_to_window();

  void clear() override;
  void move_to(int row, int column) override;
  void put(const char* bytes, std::size_t count) override;
  // At the end of the input the program ends here, with exit status 0.
  int key() override;
  void line(char* buffer, std::size_t max_chars) override;

  // Everything written so far goes out.
  void flush();
  // The whole screen drawn again from the model: after the terminal's
  // picture was lost (the program stopped, the window resized).
  void repaint();
  const ScreenModel& screen() const { return screen_; }

 private:
  int next_key_code();
  int next_stream_byte();
  ByteSource::Result next_byte(unsigned char& byte, int timeout_ms);
  void attend_to_terminal();
  bool fit_window();
  void read_stream_line(char* buffer, std::size_t max_chars);
  [[noreturn]] void end_of_input();

  int out_fd_;
  Modes modes_;
  ByteSource input_;
  KeyDecoder decoder_;
  OutputBuffer output_;
  FdDrawing drawing_;
  ScreenModel screen_;
  bool too_small_ = false;
  bool input_ended_ = false;
};

}  // namespace zephran::console
