// Showing the answers for one entry and clearing away its results file.
#pragma once

#include <cstdint>

namespace zephran {

// Lists the results file on one line, or says why there is nothing to
// list; deletes the results file and empties string. Always 0.
std::int16_t report();

}  // namespace zephran
