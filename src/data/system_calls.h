// The system calls the text files move their bytes with, in one place so
// tests can make a read or a write fail.
#pragma once

#include <sys/types.h>

#include <cstddef>

namespace zephran::data {

struct SystemCalls {
  ssize_t (*read)(int descriptor, void* bytes, std::size_t count);
  ssize_t (*write)(int descriptor, const void* bytes, std::size_t count);
};

// ::read and ::write unless a test has put something else in their place.
extern SystemCalls system_calls;

}  // namespace zephran::data
