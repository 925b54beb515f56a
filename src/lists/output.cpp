#include "lists/output.h"

#include <algorithm>
#include <cstdarg>
#include <string>

#include "console/platform.h"

namespace zephran::lists {

void print(std::FILE* stream, const char* format, ...) {
  std::va_list values;
  va_start(values, format);
  std::va_list measuring;
  va_copy(measuring, values);
  std::string text(static_cast<std::size_t>(std::max(std::vsnprintf(nullptr, 0, format, measuring), 0)), '\0');
  va_end(measuring);
  std::vsnprintf(text.data(), text.size() + 1, format, values);
  va_end(values);
  std::fflush(stream);  // what went out through the stream before stays before
  console::write_user_text(fileno(stream), text);
}

std::string counted(std::size_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

}  // namespace zephran::lists
