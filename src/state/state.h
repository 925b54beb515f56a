// The state the steps of the dialogue hand on to one another.
#pragma once

#include <cstdint>

#include "data/textfile.h"

namespace zephran {

// Entry, work and key buffers: at most 38 characters, a line end, a zero.
inline constexpr int buffer_size = 40;
inline constexpr int longest_entry = buffer_size - 2;

struct State {
  std::int16_t n = 0;       // entries in the current batch, 1 to 5
  std::int16_t u = 0;       // number of the current entry, 1 to n
  std::int16_t length = 0;  // characters that sort measured last, line end included
  std::int16_t g = 0;       // matches written for the current entry

  char string[buffer_size] = {};  // the entry, lower-cased, with its line end
  char copy[buffer_size] = {};    // where sort forms a letter key
  char prime[buffer_size] = {};   // the entry's letter key

  data::TextFile fp;  // the word list being read
  data::TextFile sp;  // the results file
};

extern State state;

// Puts the state back as the program starts with it: every number and
// buffer zero, both files closed.
void reset_state();

}  // namespace zephran
