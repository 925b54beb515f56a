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
// The platform's pieces, made before the core that uses them.
struct FdParts {
  FdParts(int in_fd, int out_fd, Modes modes)
      : input(in_fd),
        terminal_keys(input),
        stream_keys(input),
        sink(out_fd),
        output(sink),
        window(out_fd),
        drawing(output, modes.escapes, &window) {}
  FdByteSource input;
  TerminalKeys terminal_keys;
  StreamKeys stream_keys;
  FdSink sink;
  OutputBuffer output;
  FdWindow window;
  TextDrawing drawing;
};
}  // namespace detail

class FdConsole : private detail::FdParts, public ConsoleCore {
 public:
  FdConsole(int in_fd, int out_fd, Modes modes);

  void set_modes(Modes modes);
};

}  // namespace zephran::console
