// The console on a pair of file descriptors: a terminal, or pipes and files.
#pragma once

#include <cstddef>
#include <string_view>

#include "console/console.h"
#include "console/key_decoder.h"
#include "console/system_io.h"

namespace zephran::console {

struct Modes {
  bool keyboard = false;  // input is a terminal in our mode: keys are decoded and lines edited here
  bool escapes = false;   // output is a terminal: positions and clearing are escape sequences
};

class FdBackend : public Backend {
 public:
  FdBackend(int in_fd, int out_fd, Modes modes) : out_fd_(out_fd), modes_(modes), input_(in_fd) {}

  void set_modes(Modes modes) { modes_ = modes; }

  void clear() override;
  void move_to(int row, int column) override;
  void put(const char* bytes, std::size_t count) override;
  // At the end of the input the program ends here, with exit status 0.
  int key() override;
  void line(char* buffer, std::size_t max_chars) override;

 private:
  struct Cursor {
    int row = 1;
    int column = 1;  // 81: behind the last column, where the terminal waits to wrap
  };

  int next_key_code();
  int next_stream_byte();
  void edit_line(char* buffer, std::size_t max_chars);
  void read_stream_line(char* buffer, std::size_t max_chars);
  void move_in_transcript(int row, int column);
  [[noreturn]] void end_of_input();
  void send(std::string_view bytes);
  void follow(std::string_view bytes);

  int out_fd_;
  Modes modes_;
  ByteSource input_;
  KeyDecoder decoder_;
  Cursor cursor_;
  bool at_line_start_ = true;
  bool input_ended_ = false;
};

}  // namespace zephran::console
