#include "lookup/entry.h"

#include <bit>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "console/console.h"
#include "lookup/lower_case.h"
#include "state/state.h"
#include "texts/texts.h"

namespace zephran {
namespace {

constexpr int byte_values = 256;

// The bytes Read line stored in a buffer that was all zero before, a zero
// byte among them too (from a pipe): the ones after it stay behind it.
std::size_t stored_length(const char* text) {
  std::size_t length = longest_entry;
  while (length > 0 && text[length - 1] == '\0') --length;
  return length;
}

// Capitals of every alphabet in small letters, through a buffer of zeros:
// what grows past an entry's 38 bytes (Ⱥ is 2 bytes, ⱥ 3) is cut at its
// last whole character, and what shrinks (İ to i) leaves zeros behind it.
void lower_case_entry(char* text) {
  char lowered[buffer_size] = {};
  lower_case(std::string_view(text, stored_length(text)), lowered, longest_entry);
  std::memcpy(text, lowered, buffer_size);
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
  lower_case_entry(state.string);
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
