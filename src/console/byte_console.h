// The console over any source of a terminal's bytes and any sink for what
// it draws, always 80x25 and never asked for a window's size: a web page's
// terminal, whose keys and drawing go through the page.
#pragma once

#include "console/byte_keys.h"
#include "console/core.h"
#include "console/text_drawing.h"

namespace zephran::console {

namespace detail {
struct ByteTerminalParts {
  ByteTerminalParts(ByteSource& input, ByteSink& sink) : keys(input), output(sink), drawing(output, true) {}
  KeySource& starting_keys() { return keys; }
  ScreenOutput& starting_drawing() { return drawing; }

  TerminalKeys keys;
  OutputBuffer output;
  TextDrawing drawing;
};
}  // namespace detail

using ByteTerminalConsole = PlatformConsole<detail::ByteTerminalParts>;

}  // namespace zephran::console
