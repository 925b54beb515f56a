// The Windows console's own calls, and nothing else: the screen buffer as
// the backend's ConsoleDevice, and the input mode the program reads keys in.
#pragma once

#include <windows.h>

#include "console/console_cells.h"

namespace zephran::console {

class Win32Console : public ConsoleDevice, private ConsoleWindow {
 public:
  // The screen is the 80x25 cells at the top left of the window as it is
  // now, kept within the buffer; the buffer and the window stay as they are.
  Win32Console(HANDLE input, HANDLE output, const CONSOLE_SCREEN_BUFFER_INFO& info);

  void blank_row(int row) override;
  void write_cells(int row, int column, std::u16string_view units) override;
  void write_character(int row, int column, std::u16string_view character, int width) override;
  void scroll_up() override;
  void place_cursor(int row, int column) override;
  void bell() override;
  bool next_key_event(KeyEvent& event) override;
  // The window, where the screen is drawn in the console's cells.
  ConsoleWindow* window() override { return output_ != INVALID_HANDLE_VALUE ? this : nullptr; }

  // Where the shell goes on when the program ends: the start of the row
  // below the cursor.
  void leave_screen();

 private:
  void size(int& rows, int& columns) override;
  void place_screen() override;
  void show_alone(std::string_view text) override;
  void wait_for_change() override;
  bool take_change() override;

  void place_at(const CONSOLE_SCREEN_BUFFER_INFO& info);
  COORD cell(int row, int column) const;
  DWORD width_from(int column) const;

  HANDLE input_;
  HANDLE output_;
  COORD origin_;
  COORD buffer_size_;
  WORD attributes_;  // the colours in force at the start
  COORD cursor_;
  bool buffer_changed_ = false;  // a WINDOW_BUFFER_SIZE_EVENT was read
};

// How many processes share the program's console: one when the program
// has a console window of its own (started by a double click).
int console_processes();

// Keys one at a time without echo, and the buffer's changes of size;
// Ctrl-C and Ctrl-Break still break.
DWORD program_input_mode(DWORD from);

// The handle behind a C runtime descriptor, and whether it is a console's.
HANDLE handle_of(int fd);
bool is_console(HANDLE handle);

}  // namespace zephran::console
