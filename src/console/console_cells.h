// The console on a grid of console cells (the Windows console): keys from
// the console's key events, and the 80x25 screen model drawn into the
// screen buffer's cells, or, when the output is not the console, written
// as a plain transcript. The Windows calls are behind ConsoleDevice, so
// that the logic here is the same, and tested the same, on every platform.
#pragma once

#include <cstddef>
#include <string_view>

#include "console/core.h"
#include "console/key_events.h"
#include "console/screen_model.h"
#include "console/text_drawing.h"

namespace zephran::console {

// The window a console shows its buffer in, where the device knows it: a
// user may make it smaller than the screen, and Windows then raises no
// event unless the buffer changes with it.
class ConsoleWindow {
 public:
  virtual ~ConsoleWindow() = default;
  // The cells it shows now.
  virtual void size(int& rows, int& columns) = 0;
  // The screen's rows and columns placed at its top left as it is now.
  virtual void place_screen() = 0;
  // What it shows blanked, and text at its top left.
  virtual void show_alone(std::string_view text) = 0;
  // Returns when it may have changed, with the key events left unread.
  virtual void wait_for_change() = 0;
  // Whether its buffer changed since the last call: the picture is then
  // lost, whatever size it has now.
  virtual bool take_change() = 0;
};

// What the cells' drawing and keys need of a console: cells written where
// they say, and key events. Rows and columns count from 1 within the 80x25
// screen.
class ConsoleDevice {
 public:
  virtual ~ConsoleDevice() = default;
  virtual void blank_row(int row) = 0;
  // Characters of one UTF-16 unit and one cell each, from column on, never
  // past column 80.
  virtual void write_cells(int row, int column, std::u16string_view units) = 0;
  // One character that takes width cells (2: a wide one) or more than one
  // unit (with its marks, or beyond U+FFFF).
  virtual void write_character(int row, int column, std::u16string_view character, int width) = 0;
  // Rows 2 to 25 move up one; row 25 is blanked.
  virtual void scroll_up() = 0;
  virtual void place_cursor(int row, int column) = 0;
  virtual void bell() = 0;
  // The next key event; false when there is no more input, or when the
  // window's buffer changed (window()->take_change() tells which).
  virtual bool next_key_event(KeyEvent& event) = 0;
  // Its window, where the screen may not fit; none, where it always does.
  virtual ConsoleWindow* window() { return nullptr; }
};

// The model's changes drawn into the console's cells: rows written are
// marked and written out whole runs at a time, before a scroll and before
// a key is read, so a listing costs a call or two a row, not one a byte.
class ConsoleDrawing : public ScreenOutput {
 public:
  explicit ConsoleDrawing(ConsoleDevice& device) : device_(device) {}
  void set_model(const ScreenModel& model) { model_ = &model; }

  // The rows written since the last time, then the cursor.
  void draw();
  void flush() override { draw(); }

  void clear() override;
  void move(const Cursor& from, const Cursor& to) override;
  void step_back(const Cursor& from, const Cursor& to) override;
  void text(std::string_view glyphs) override;
  void stray(unsigned char byte) override;
  void line_end() override;
  void tab(const Cursor& from, int column) override;
  void bell() override;

  // A window too small shows why, alone, until it fits; then the whole
  // screen is drawn again from the model's cells.
  bool fit(ScreenModel& screen) override;
  bool repaint(ScreenModel& screen) override;
  // Whether the window still shows the rows the screen was fitted to.
  bool still_fits();

 private:
  void draw_row(int row);
  void show_too_small(int rows, int columns);

  ConsoleDevice& device_;
  const ScreenModel* model_ = nullptr;
  int row_ = 1;  // where the model's next glyph goes
  bool changed_[screen_rows] = {};
  Cell shown_[screen_rows][screen_columns];  // what the console's cells hold
  Cursor placed_;
  bool cursor_known_ = false;
  bool suspended_ = false;  // the window too small: the model is kept, nothing drawn
  int notice_rows_ = 0;     // the size the notice shown names
  int notice_columns_ = 0;
};

// Key codes from the console's key events.
class ConsoleKeys : public KeySource {
 public:
  explicit ConsoleKeys(ConsoleDevice& device) : device_(device) {}
  bool keyboard() const override { return true; }
  int next_code(ScreenOutput& drawn) override;
  // The next key code, with nothing drawn to put out first.
  int next_code();
  void wait_for_change() override;
  // At each key wait, whether cells still fit the window.
  void watch(ConsoleDrawing& cells) { watched_ = &cells; }

 private:
  ConsoleDevice& device_;
  KeyEventDecoder decoder_;
  ConsoleDrawing* watched_ = nullptr;
};

namespace detail {
struct CellParts {
  // Without a transcript, the screen is drawn in the console's cells.
  CellParts(ConsoleDevice& device, ByteSink* transcript)
      : device(device),
        keys(device),
        cells(device),
        transcript_out(transcript != nullptr ? *transcript : no_transcript),
        transcript_drawing(transcript_out, false),
        to_cells(transcript == nullptr) {}
  KeySource& starting_keys() { return keys; }
  ScreenOutput& starting_drawing() { return to_cells ? static_cast<ScreenOutput&>(cells) : transcript_drawing; }

  struct NoTranscript : ByteSink {
    void write(std::string_view) override {}
  } no_transcript;
  ConsoleDevice& device;
  ConsoleKeys keys;
  ConsoleDrawing cells;
  OutputBuffer transcript_out;
  TextDrawing transcript_drawing;
  bool to_cells;
};
}  // namespace detail

class CellConsole : public PlatformConsole<detail::CellParts> {
 public:
  // Draws in the console's cells.
  explicit CellConsole(ConsoleDevice& device);
  // Keys from the console, the screen written as a transcript to transcript.
  CellConsole(ConsoleDevice& device, ByteSink& transcript) : PlatformConsole(device, &transcript) {}

  bool draws_cells() const { return to_cells; }
};

}  // namespace zephran::console
