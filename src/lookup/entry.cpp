#include "lookup/entry.h"

#include <cstring>

#include "console/console.h"
#include "screens/state.h"

namespace zephran {
namespace {

// Only A to Z are changed: bytes above 127 belong to no known alphabet here.
void lower_case(char* text) {
  for (; *text != '\0'; ++text) {
    if (*text >= 'A' && *text <= 'Z') *text = static_cast<char>(*text + ('a' - 'A'));
  }
}

// Copies source up to and including its zero byte, never past a buffer.
void copy_text(char* target, const char* source) {
  int i = 0;
  while (i < buffer_size - 1 && source[i] != '\0') {
    target[i] = source[i];
    ++i;
  }
  target[i] = '\0';
}

std::int16_t text_length(const char* text) { return static_cast<std::int16_t>(strnlen(text, buffer_size - 1)); }

}  // namespace

std::int16_t getstring() {
  console::write_text("\nEnter scrambled word number %d: ", u);
  console::read_line(string, longest_entry);
  lower_case(string);
  length = text_length(string);
  // The zero behind this line end is left from the emptied buffer, so the
  // key is formed from this entry's characters alone.
  string[length] = '\n';
  copy_text(copy, string);
  sort();
  copy_text(prime, copy);
  return 0;
}

void sort() {
  length = text_length(copy);
  std::int16_t i = 0;
  while (i < length - 2) {
    const std::int16_t x = static_cast<std::int16_t>(i + 1);
    const auto a = static_cast<signed char>(copy[i]);
    const auto b = static_cast<signed char>(copy[x]);
    if (b < a) {
      const signed char temp = a;
      copy[i] = static_cast<char>(b);
      copy[x] = static_cast<char>(temp);
      i = -1;  // start the scan again from the first pair
    }
    ++i;
  }
}

}  // namespace zephran
