// What the results file on POSIX files and in a web page's file system
// share: the file made known again by its identity.
#pragma once

#include "data/platform_files.h"

namespace zephran::data::platform {

// Removes name if it still is the file made names; made is forgotten.
// Async-signal-safe: the break path comes here.
void forget_made_file(const char* name, FileIdentity& made) noexcept;

}  // namespace zephran::data::platform
