// The state the steps of the dialogue hand on to one another.
#pragma once

#include <cstdint>

#include "data/textfile.h"

namespace zephran {

// Entry, work and key buffers: at most 38 characters, a line end, a zero.
inline constexpr int buffer_size = 40;
inline constexpr int longest_entry = buffer_size - 2;

extern std::int16_t n;       // entries in the current batch, 1 to 5
extern std::int16_t u;       // number of the current entry, 1 to n
extern std::int16_t length;  // characters that sort measured last, line end included
extern std::int16_t g;       // matches written for the current entry

extern char string[buffer_size];  // the entry, lower-cased, with its line end
extern char copy[buffer_size];    // where sort forms a letter key
extern char prime[buffer_size];   // the entry's letter key

extern data::TextFile fp;  // the word list being read
extern data::TextFile sp;  // the results file

// A search that could not be made, as the message the report shows in its
// place ("* WORD LIST 4words CANNOT BE READ *"); empty when there is none.
inline constexpr int fault_size = 64;
extern char fault[fault_size];

}  // namespace zephran
