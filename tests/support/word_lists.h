// The nine word lists as the tests know them, written down here apart from
// the program's own table, so that a test checks the program's choice
// instead of repeating it.
#pragma once

#include <cstddef>

namespace zephran::testing {

inline constexpr const char* list_names[] = {"smallws", "4words", "5words", "6wrds",   "7wrds",
                                             "8wrds",   "9wrds",  "10wrds", "bigwords"};

// The list an entry of this many characters (1 to 38) is looked up in.
inline constexpr const char* list_for(std::size_t characters) {
  if (characters <= 3) return list_names[0];
  if (characters >= 11) return list_names[8];
  return list_names[characters - 3];
}

}  // namespace zephran::testing
