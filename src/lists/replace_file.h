// Puts one file in another's place in one step, on every platform: rename(3)
// on Windows will not replace a file that is there.
#pragma once

#include <string>

namespace zephran::lists {

// Empty on success, else why it failed.
std::string replace_file(const std::string& from, const std::string& to);

}  // namespace zephran::lists
