/*
 * Holds the single State object the steps share and resets it in place.
 */
#include "state/state.h"

#include <cstring>

namespace zephran {

State state;

void reset_state() {
  state.n = state.u = state.length = state.g = 0;
  // The members are arrays, so sizeof spans all 40 bytes.
  std::memset(state.string, 0, sizeof state.string);
  std::memset(state.copy, 0, sizeof state.copy);
  std::memset(state.prime, 0, sizeof state.prime);
  state.fp.close();
  state.sp.close();
}

}  // namespace zephran
