// The screen drawn as bytes into any byte sink (a file descriptor, a
// browser's terminal): on a terminal with escape sequences, in a
// transcript as plain text that never goes back up.
#pragma once

#include <cstddef>
#include <string_view>

#include "console/screen_model.h"

namespace zephran::console {

// The smallest window the screens fit in: row 25 may be missing.
inline constexpr int least_rows = screen_rows - 1;
inline constexpr int least_columns = screen_columns;
inline bool window_fits(int rows, int columns) { return rows >= least_rows && columns >= least_columns; }
// The rows the screen has in a window that fits.
inline int rows_in_window(int window_rows) { return window_rows == least_rows ? least_rows : screen_rows; }

// What a window too small for the screen shows instead, alone:
// texts::window_too_small, with the sizes filled in.
class SizeNotice {
 public:
  SizeNotice(int rows, int columns);
  std::string_view view() const { return {text_, length_}; }

 private:
  char text_[64] = {};
  std::size_t length_ = 0;
};

// Where drawn bytes go.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  virtual void write(std::string_view bytes) = 0;
};

// The size of the window a terminal shows, where it tells it; where it
// does not, rows and columns are left as they were.
class Window {
 public:
  virtual ~Window() = default;
  virtual bool size(int& rows, int& columns) = 0;
};

// What is written, gathered so that it goes out in few writes: a call's
// text in one, a long listing in large blocks.
class OutputBuffer {
 public:
  explicit OutputBuffer(ByteSink& sink) : sink_(&sink) {}
  void add(std::string_view bytes);
  // Makes room for bytes to go out in the same write.
  void reserve(std::size_t bytes);
  void flush();
  bool empty() const { return length_ == 0; }

 private:
  ByteSink* sink_;
  char bytes_[64 * 1024];
  std::size_t length_ = 0;
};

class TextDrawing : public ScreenOutput {
 public:
  // A window that does not tell its size is taken to fit the screen.
  TextDrawing(OutputBuffer& out, bool escapes, Window* window = nullptr)
      : out_(&out), escapes_(escapes), window_(window) {}
  void set_escapes(bool escapes);

  void clear() override;
  void move(const Cursor& from, const Cursor& to) override;
  void step_back(const Cursor& from, const Cursor& to) override;
  void text(std::string_view glyphs) override;
  void stray(unsigned char byte) override;
  void line_end() override;
  void tab(const Cursor& from, int column) override;
  void bell() override;
  bool shows_cursor_moves() const override { return escapes_; }

  void expect(std::size_t bytes) override;
  void flush() override { out_->flush(); }
  // The terminal set up for the screen, or told why it cannot be.
  bool fit(ScreenModel& screen) override;
  bool repaint(ScreenModel& screen) override;
  void finish() override;

 private:
  void send(std::string_view bytes);
  void place(const Cursor& to);
  void paint_cells(const ScreenModel& screen);

  OutputBuffer* out_;
  bool escapes_;
  Window* window_;
  // While the window is too small, the screen is kept but not drawn.
  bool suspended_ = false;
  bool at_line_start_ = true;
};

}  // namespace zephran::console
