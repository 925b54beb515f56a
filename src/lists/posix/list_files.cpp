#include "lists/list_files.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>

namespace zephran::lists {

int make_temporary_file(char* name) { return ::mkostemp(name, O_CLOEXEC); }

bool link_file(const char* existing, const char* second_name) { return ::link(existing, second_name) == 0; }

bool replace_file(const char* from, const char* to) { return ::rename(from, to) == 0; }

}  // namespace zephran::lists
