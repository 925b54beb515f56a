#include "console/platform.h"

namespace zephran::console {

// A Windows program started without one of its standard handles gets an
// invalid one, which no file it opens takes the place of.
void open_missing_standard_descriptors() noexcept {}

}  // namespace zephran::console
