#include "lists/output.h"

#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cstdarg>
#include <string>

namespace zephran::lists {
namespace {

// The console would take UTF-8 bytes in its own code page (437, 850 ...),
// and show слова or 日本 as other characters: it is given UTF-16.
bool write_to_console(std::FILE* stream, const std::string& text) {
  const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
  DWORD mode = 0;
  if (handle == INVALID_HANDLE_VALUE || GetConsoleMode(handle, &mode) == FALSE) return false;
  const int size = static_cast<int>(text.size());
  std::wstring wide(static_cast<std::size_t>(MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0)), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), static_cast<int>(wide.size()));
  std::fflush(stream);  // what went out before stays before
  DWORD written = 0;
  return WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr) != FALSE;
}

}  // namespace

void print(std::FILE* stream, const char* format, ...) {
  std::va_list values;
  va_start(values, format);
  std::va_list measuring;
  va_copy(measuring, values);
  std::string text(static_cast<std::size_t>(std::max(std::vsnprintf(nullptr, 0, format, measuring), 0)), '\0');
  va_end(measuring);
  std::vsnprintf(text.data(), text.size() + 1, format, values);
  va_end(values);
  if (!write_to_console(stream, text)) std::fputs(text.c_str(), stream);
}

}  // namespace zephran::lists
