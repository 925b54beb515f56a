// What the results file on POSIX files and in a web page's file system
// share: the file made known again by its identity.
#pragma once

#include <sys/stat.h>

#include "data/platform_files.h"

namespace zephran::data::platform {

// Whether status is of the regular file that made names.
bool is_made_file(const struct stat& status, const FileIdentity& made);

// A descriptor to read name if it still is the file made names; else -1.
int open_same_file(const char* name, const FileIdentity& made);

// Removes name if it still is the file made names; made is forgotten.
// Async-signal-safe: the break path comes here.
void forget_made_file(const char* name, FileIdentity& made) noexcept;

}  // namespace zephran::data::platform
