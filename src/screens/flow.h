// The screens and the order in which they follow one another.
#pragma once

namespace zephran {

enum class Decision { more_words, exit };

void intro();
void stringnum();
Decision body();
Decision choice();
void plug();

// Cycles until the user chooses to exit, then the closing notice.
void run_cycles();

}  // namespace zephran
