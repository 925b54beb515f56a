// Reading one entry and forming letter keys.
#pragma once

#include <cstdint>

namespace zephran {

// Prompts for entry u, reads it into string, lower-cased and with a line
// end, and leaves its letter key in copy and prime. Always 0.
std::int16_t getstring();

// Puts all but the last character of copy in ascending order of their
// values as signed bytes, and sets length to copy's character count.
void sort();

}  // namespace zephran
