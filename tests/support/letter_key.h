// An entry keyed as getstring keys it, without the console: lower-cased,
// at most 38 characters, a line end behind them, and its letter key in
// prime, with length the characters and the line end.
#pragma once

#include <cctype>
#include <cstring>
#include <string>

#include "lookup/entry.h"
#include "state/state.h"

namespace zephran::testing {

inline void enter(const std::string& characters) {
  std::memset(state.string, 0, sizeof state.string);
  std::size_t size = 0;
  for (; size < characters.size() && size < static_cast<std::size_t>(longest_entry); ++size) {
    state.string[size] = static_cast<char>(std::tolower(static_cast<unsigned char>(characters[size])));
  }
  state.string[size] = '\n';
  std::memcpy(state.copy, state.string, sizeof state.copy);
  sort();
  std::memcpy(state.prime, state.copy, sizeof state.prime);
}

}  // namespace zephran::testing
