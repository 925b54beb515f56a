// The console on the Windows console's screen buffer: the 80x25 screen as
// cells placed by the program itself, and keys from the console's key
// events. The Windows calls are behind ConsoleDevice, so that the logic here
// is the same, and tested the same, on every platform.
#pragma once

#include <cstddef>
#include <string_view>

#include "console/console.h"
#include "console/key_events.h"

namespace zephran::console {

// What the backend needs of a console: cells written where it says, and
// key events. Rows and columns count from 1 within the 80x25 screen.
class ConsoleDevice {
 public:
  virtual ~ConsoleDevice() = default;
  virtual void blank_row(int row) = 0;
  // Characters on one row from column on, never past column 80.
  virtual void write_cells(int row, int column, const char16_t* characters, std::size_t count) = 0;
  // Rows 2 to 25 move up one; row 25 is blanked.
  virtual void scroll_up() = 0;
  virtual void place_cursor(int row, int column) = 0;
  virtual void bell() = 0;
  // The next key event; false when there is no more input.
  virtual bool next_key_event(KeyEvent& event) = 0;
};

class WindowsBackend : public Backend {
 public:
  explicit WindowsBackend(ConsoleDevice& device) : device_(device) {}

  void clear() override;
  void move_to(int row, int column) override;
  void put(const char* bytes, std::size_t count) override;
  // At the end of the input the program ends here, with exit status 0.
  int key() override;
  void line(char* buffer, std::size_t max_chars) override;

 private:
  struct Cursor {
    int row = 1;
    int column = 1;  // 81: behind the last column, where a character waits to wrap
  };

  int next_key_code();
  void take_byte(unsigned char byte);
  void take_escape_byte(unsigned char byte);
  void show_character(char32_t code_point);
  void next_row();
  void flush_run();

  ConsoleDevice& device_;
  KeyEventDecoder decoder_;
  Cursor cursor_;
  bool input_ended_ = false;

  // A UTF-8 character is shown once its last byte has come, whichever
  // call brings it.
  char32_t pending_ = 0;
  int pending_left_ = 0;

  // The line editor's echo moves the cursor with a few escape sequences.
  enum class Escape { none, escape, csi };
  Escape escape_ = Escape::none;
  int parameter_ = 0;

  // Characters of the current row, written at once.
  char16_t run_[screen_columns] = {};
  std::size_t run_length_ = 0;
  int run_column_ = 1;
};

}  // namespace zephran::console
