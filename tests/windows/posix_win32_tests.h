// What the shared tests call beyond the programs' own POSIX calls. The
// tests that need FIFOs are left out on Windows; this lets them compile.
#pragma once

#include "data/windows/posix_win32.h"

inline int mkfifo(const char*, int) {
  errno = ENOSYS;
  return -1;
}
