// Starts a program on its own console, as a user's window, and changes
// that console as a user does who drags its window, for e2e.sh: once the
// file "enlarge" appears, the buffer and the window become
// COLUMNSxROWS; each time the file "read" appears, the window's cells go
// to the file "cells" as UTF-8 lines, and "read" is removed. Ends with the
// program's status.
//   window_sizer.exe COLUMNS ROWS PROGRAM
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

bool exists(const char* name) { return GetFileAttributesA(name) != INVALID_FILE_ATTRIBUTES; }

// The window never larger than the buffer: it is set before the buffer
// for a smaller console, after it for a larger one.
void resize(HANDLE console, SHORT columns, SHORT rows) {
  const SMALL_RECT window = {0, 0, static_cast<SHORT>(columns - 1), static_cast<SHORT>(rows - 1)};
  SetConsoleWindowInfo(console, TRUE, &window);
  SetConsoleScreenBufferSize(console, {columns, rows});
  SetConsoleWindowInfo(console, TRUE, &window);
}

void write_cells(HANDLE console) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(console, &info)) return;
  std::string text;
  for (SHORT row = info.srWindow.Top; row <= info.srWindow.Bottom; ++row) {
    const int width = info.srWindow.Right - info.srWindow.Left + 1;
    std::wstring units(static_cast<std::size_t>(width), L' ');
    DWORD read = 0;
    ReadConsoleOutputCharacterW(console, units.data(), static_cast<DWORD>(width), {info.srWindow.Left, row}, &read);
    char bytes[1024];
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, units.data(), static_cast<int>(read), bytes, sizeof bytes, nullptr, nullptr);
    text.append(bytes, static_cast<std::size_t>(length));
    text += '\n';
  }
  FILE* out = std::fopen("cells.part", "wb");
  if (out == nullptr) return;
  std::fwrite(text.data(), 1, text.size(), out);
  std::fclose(out);
  MoveFileExA("cells.part", "cells", MOVEFILE_REPLACE_EXISTING);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  const auto columns = static_cast<SHORT>(std::atoi(argv[1]));
  const auto rows = static_cast<SHORT>(std::atoi(argv[2]));
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessA(nullptr, argv[3], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) return 3;
  const HANDLE console = GetStdHandle(STD_OUTPUT_HANDLE);
  bool enlarged = false;
  while (WaitForSingleObject(process.hProcess, 20) == WAIT_TIMEOUT) {
    if (!enlarged && exists("enlarge")) {
      resize(console, columns, rows);
      enlarged = true;
    }
    if (exists("read")) {
      write_cells(console);
      DeleteFileA("read");
    }
  }
  DWORD status = 1;
  GetExitCodeProcess(process.hProcess, &status);
  return static_cast<int>(status);
}
