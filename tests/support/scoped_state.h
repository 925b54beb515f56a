// The shared state put back as the program starts with it, when a test
// begins and when it ends, so that nothing a test leaves there reaches the
// next one.
#pragma once

#include "state/state.h"

namespace zephran::testing {

class ScopedState {
 public:
  ScopedState() { reset_state(); }
  ~ScopedState() { reset_state(); }
  ScopedState(const ScopedState&) = delete;
  ScopedState& operator=(const ScopedState&) = delete;
};

}  // namespace zephran::testing
