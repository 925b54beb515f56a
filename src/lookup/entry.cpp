#include "lookup/entry.h"

#include <bit>
#include <climits>
#include <cstdint>
#include <cstring>

#include "console/console.h"
#include "state/state.h"
#include "texts/texts.h"

namespace zephran {
namespace {

constexpr int byte_values = 256;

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
  console::write_text(texts::entry_prompt, state.u);
  console::read_line(state.string, longest_entry);
  lower_case(state.string);
  state.length = text_length(state.string);
  // The zero behind this line end is left from the emptied buffer, so the
  // key is formed from this entry's characters alone.
  state.string[state.length] = '\n';
  copy_text(state.copy, state.string);
  sort();
  copy_text(state.prime, state.copy);
  return 0;
}

// The characters before the last are counted and written back in
// ascending signed order: the key an exchange sort gives, at a cost that
// does not depend on the order they came in, for any line a list holds.
void sort() {
  state.length = text_length(state.copy);
  const int keyed = state.length - 1;
  if (keyed < 2) return;
  unsigned char counts[byte_values] = {};  // at most 38 of each, by value + 128
  std::uint64_t present[byte_values / 64] = {};
  for (int i = 0; i < keyed; ++i) {
    const int rank = static_cast<signed char>(state.copy[i]) - SCHAR_MIN;
    ++counts[rank];
    present[rank / 64] |= std::uint64_t{1} << (rank % 64);
  }
  // Each value present lays a run as long as the buffer where the one
  // before ended, so each stands as often as counted.
  char runs[2 * buffer_size];
  int at = 0;
  for (int word = 0; word < byte_values / 64; ++word) {
    for (std::uint64_t bits = present[word]; bits != 0; bits &= bits - 1) {
      const int rank = word * 64 + std::countr_zero(bits);
      std::memset(runs + at, rank + SCHAR_MIN, buffer_size);
      at += counts[rank];
    }
  }
  std::memcpy(state.copy, runs, static_cast<std::size_t>(keyed));
}

}  // namespace zephran
