#include "lists/output.h"

#include <cstdarg>

namespace zephran::lists {

void print(std::FILE* stream, const char* format, ...) {
  std::va_list values;
  va_start(values, format);
  std::vfprintf(stream, format, values);
  va_end(values);
}

}  // namespace zephran::lists
