// The console on a pair of file descriptors: a terminal, or pipes and files.
#pragma once

#include "console/byte_keys.h"
#include "console/core.h"
#include "console/fd_io.h"
#include "console/text_drawing.h"

namespace zephran::console {

struct Modes {
  bool keyboard = false;  // input is a terminal in our mode: keys are decoded and lines edited here
  bool escapes = false;   // output is a terminal: the screen is drawn with escape sequences
  LineKeys line_keys;     // the terminal's own editing characters
};

namespace detail {
struct FdParts {
  FdParts(int in_fd, int out_fd, Modes modes)
      : input(in_fd),
        terminal_keys(input),
        stream_keys(input),
        sink(out_fd),
        output(sink),
        window(out_fd),
        drawing(output, modes.escapes, &window),
        modes_at_start(modes) {}
  KeySource& keys_for(Modes modes) { return modes.keyboard ? static_cast<KeySource&>(terminal_keys) : stream_keys; }
  KeySource& starting_keys() { return keys_for(modes_at_start); }
  ScreenOutput& starting_drawing() { return drawing; }

  FdByteSource input;
  TerminalKeys terminal_keys;
  StreamKeys stream_keys;
  FdSink sink;
  OutputBuffer output;
  FdWindow window;
  TextDrawing drawing;
  Modes modes_at_start;
};
}  // namespace detail

class FdConsole : public PlatformConsole<detail::FdParts> {
 public:
  FdConsole(int in_fd, int out_fd, Modes modes) : PlatformConsole(in_fd, out_fd, modes) { use_keyboard(modes); }

  void set_modes(Modes modes);

 private:
  // The terminal's editing characters, and its reads that never wait.
  void use_keyboard(Modes modes);
};

}  // namespace zephran::console
