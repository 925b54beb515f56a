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

// How the search for the current entry ended, for the report to tell.
enum class Outcome : unsigned char {
  no_entry,           // the entry was empty: no file was touched
  searched,           // the results file holds the g matches
  list_unreadable,    // the word list could not be opened
  results_not_made,   // "output" could not be made afresh: what stands there is left alone
  results_cut_short,  // a write failed (a full disk): the results file is gone
};
extern Outcome outcome;
extern const char* word_list;  // the list the entry selected; nullptr for an empty entry

}  // namespace zephran
