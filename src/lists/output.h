// What the builder tells its user, on standard output or standard error.
#pragma once

#include <cstdio>

namespace zephran::lists {

// Writes the text that format and the values make, in UTF-8, to stream
// (stdout or stderr), as the console room writes text for the user.
[[gnu::format(gnu_printf, 2, 3)]] void print(std::FILE* stream, const char* format, ...);

}  // namespace zephran::lists
