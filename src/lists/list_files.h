// The steps of replacing the lists that each platform takes its own way: a
// temporary file that a break can remove while it is open, a second name
// for a file, and one file put in another's place in one step (Windows'
// rename will not replace a file that is there).
#pragma once

namespace zephran::lists {

// Makes a new file from a name ending in XXXXXX, which is filled in, and
// returns a descriptor to write it, closed on exec; -1 with errno set.
int make_temporary_file(char* name);

// Both return false with errno set when they fail.
bool link_file(const char* existing, const char* second_name);
bool replace_file(const char* from, const char* to);

}  // namespace zephran::lists
