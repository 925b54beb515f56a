#include "console/windows/win32_console.h"

#include <io.h>

#include <algorithm>
#include <string>
#include <utility>

namespace zephran::console {

Win32Console::Win32Console(HANDLE input, HANDLE output, const CONSOLE_SCREEN_BUFFER_INFO& info)
    : input_(input), output_(output), attributes_(info.wAttributes) {
  place_at(info);
  cursor_ = info.dwCursorPosition;
}

// Kept within the buffer, so that all 25 rows exist below the top one.
void Win32Console::place_at(const CONSOLE_SCREEN_BUFFER_INFO& info) {
  buffer_size_ = info.dwSize;
  const SHORT top = std::max<SHORT>(0, std::min<SHORT>(info.srWindow.Top, info.dwSize.Y - screen_rows));
  origin_ = {info.srWindow.Left, top};
}

// The window, not the buffer: a buffer taller or wider than its window
// shows only the window's cells at a time.
void Win32Console::size(int& rows, int& columns) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(output_, &info)) return;
  rows = info.srWindow.Bottom - info.srWindow.Top + 1;
  columns = info.srWindow.Right - info.srWindow.Left + 1;
}

void Win32Console::place_screen() {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (GetConsoleScreenBufferInfo(output_, &info)) place_at(info);
}

void Win32Console::show_alone(std::string_view text) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(output_, &info)) return;
  const SMALL_RECT& window = info.srWindow;
  const DWORD width = static_cast<DWORD>(window.Right - window.Left + 1);
  DWORD done = 0;
  for (SHORT row = window.Top; row <= window.Bottom; ++row) {
    FillConsoleOutputCharacterW(output_, L' ', width, {window.Left, row}, &done);
    FillConsoleOutputAttribute(output_, attributes_, width, {window.Left, row}, &done);
  }
  const std::wstring units(text.begin(), text.end());  // the notice is ASCII
  WriteConsoleOutputCharacterW(output_, units.data(), static_cast<DWORD>(units.size()), {window.Left, window.Top},
                               &done);
  const SHORT after = static_cast<SHORT>(std::min<int>(window.Left + units.size(), window.Right));
  SetConsoleCursorPosition(output_, {after, window.Top});
}

// Events other than keys are taken off the input (a change of the buffer
// among them); a key is left for the screen, and the window looked at
// again after a while.
void Win32Console::wait_for_change() {
  INPUT_RECORD record;
  DWORD count = 0;
  if (!PeekConsoleInputW(input_, &record, 1, &count)) {
    Sleep(100);
  } else if (count == 0) {
    WaitForSingleObject(input_, 100);
  } else if (record.EventType != KEY_EVENT) {
    ReadConsoleInputW(input_, &record, 1, &count);
  } else {
    Sleep(100);
  }
}

bool Win32Console::take_change() { return std::exchange(buffer_changed_, false); }

COORD Win32Console::cell(int row, int column) const {
  return {static_cast<SHORT>(origin_.X + column - 1), static_cast<SHORT>(origin_.Y + row - 1)};
}

// Cells from column to the screen's right edge that the buffer holds; the
// console would go on writing on the next row past its own edge.
DWORD Win32Console::width_from(int column) const {
  const int edge = std::min<int>(screen_columns, buffer_size_.X - origin_.X);
  return static_cast<DWORD>(std::max(0, edge - column + 1));
}

void Win32Console::blank_row(int row) {
  DWORD done = 0;
  FillConsoleOutputCharacterW(output_, L' ', width_from(1), cell(row, 1), &done);
  FillConsoleOutputAttribute(output_, attributes_, width_from(1), cell(row, 1), &done);
}

void Win32Console::write_cells(int row, int column, std::u16string_view units) {
  const DWORD fitting = std::min<DWORD>(static_cast<DWORD>(units.size()), width_from(column));
  DWORD done = 0;
  WriteConsoleOutputCharacterW(output_, reinterpret_cast<const wchar_t*>(units.data()), fitting, cell(row, column),
                               &done);
}

// A character wider than the cells left is not written: the console would
// put its right half on the next row. Its marks are left out: the console
// keeps a UTF-16 unit a cell, and a mark given a cell of its own moves
// every later column of the row (Wine's console in a terminal does so).
void Win32Console::write_character(int row, int column, std::u16string_view character, int width) {
  if (static_cast<DWORD>(width) > width_from(column)) return;
  const bool surrogate_pair = character.size() > 1 && character[0] >= 0xD800 && character[0] < 0xDC00;
  DWORD done = 0;
  WriteConsoleOutputCharacterW(output_, reinterpret_cast<const wchar_t*>(character.data()), surrogate_pair ? 2 : 1,
                               cell(row, column), &done);
}

void Win32Console::scroll_up() {
  const SMALL_RECT screen = {origin_.X, origin_.Y, static_cast<SHORT>(origin_.X + width_from(1) - 1),
                             static_cast<SHORT>(origin_.Y + screen_rows - 1)};
  SMALL_RECT below_top = screen;
  ++below_top.Top;
  CHAR_INFO blank{};
  blank.Char.UnicodeChar = L' ';
  blank.Attributes = attributes_;
  ScrollConsoleScreenBufferW(output_, &below_top, &screen, origin_, &blank);
  blank_row(screen_rows);
}

void Win32Console::place_cursor(int row, int column) {
  cursor_ = cell(row, std::min<int>(column, std::max<int>(1, width_from(1))));
  SetConsoleCursorPosition(output_, cursor_);
}

void Win32Console::bell() { MessageBeep(0xFFFFFFFF); }

bool Win32Console::next_key_event(KeyEvent& event) {
  for (;;) {
    INPUT_RECORD record;
    DWORD read = 0;
    if (!ReadConsoleInputW(input_, &record, 1, &read) || read == 0) return false;
    if (record.EventType == WINDOW_BUFFER_SIZE_EVENT && output_ != INVALID_HANDLE_VALUE) {
      buffer_changed_ = true;  // Windows may have moved or wrapped what the buffer held
      return false;
    }
    if (record.EventType != KEY_EVENT) continue;  // focus, menu, mouse: not keys
    const KEY_EVENT_RECORD& key = record.Event.KeyEvent;
    event.key_down = key.bKeyDown != FALSE;
    event.repeat_count = key.wRepeatCount;
    event.virtual_key = key.wVirtualKeyCode;
    event.scan_code = key.wVirtualScanCode;
    event.character = static_cast<char16_t>(key.uChar.UnicodeChar);
    event.control_keys = key.dwControlKeyState;
    return true;
  }
}

// The list is not wanted, only its length, which the call gives however
// short the room for it is; 0 when the call fails.
int console_processes() {
  DWORD ids[1];
  return static_cast<int>(GetConsoleProcessList(ids, 1));
}

void Win32Console::leave_screen() {
  DWORD written = 0;
  WriteConsoleW(output_, L"\r\n", 2, &written, nullptr);
}

DWORD program_input_mode(DWORD from) {
  const DWORD dropped = ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_MOUSE_INPUT | ENABLE_VIRTUAL_TERMINAL_INPUT;
  return (from & ~dropped) | ENABLE_PROCESSED_INPUT | ENABLE_WINDOW_INPUT;
}

HANDLE handle_of(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

bool is_console(HANDLE handle) {
  DWORD mode = 0;
  return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != FALSE;
}

}  // namespace zephran::console
