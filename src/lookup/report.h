// Showing the answers for one entry and clearing away its results file.
#pragma once

#include <cstdint>

#include "lookup/search.h"

namespace zephran {

// Lists the results file on one line, or says why the search found
// nothing to list; deletes the results file and empties string. Always 0.
std::int16_t report(const SearchResult& result);

}  // namespace zephran
