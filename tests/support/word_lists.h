// The nine word lists as the tests know them, from the tests' table of texts
// apart from the program's own, so that a test checks the program's choice
// instead of repeating it.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "support/shown.h"

namespace zephran::testing {

inline const std::vector<std::string>& list_names = shown_word_lists();

// The list an entry of this many characters (1 to 38) is looked up in.
inline const std::string& list_for(std::size_t characters) {
  if (characters <= 3) return list_names[0];
  if (characters >= 11) return list_names[8];
  return list_names[characters - 3];
}

}  // namespace zephran::testing
