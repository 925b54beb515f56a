#include "lists/list_files.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace zephran::lists {
namespace {

bool empty_path_refused = false;  // linkat(AT_EMPTY_PATH) needs a right this process lacks

}  // namespace

int make_unnamed_file(const char* folder) {
#ifdef O_TMPFILE
  return ::open(folder, O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
#else
  (void)folder;
  errno = EOPNOTSUPP;
  return -1;
#endif
}

// Through the descriptor where this process may, else through /proc, which
// is taken from the first refusal on.
bool name_unnamed_file(int descriptor, const char* name) {
#ifdef AT_EMPTY_PATH
  if (!empty_path_refused) {
    if (::linkat(descriptor, "", AT_FDCWD, name, AT_EMPTY_PATH) == 0) return true;
    if (errno != ENOENT) return false;
    empty_path_refused = true;
  }
#endif
  char path[32];
  std::snprintf(path, sizeof path, "/proc/self/fd/%d", descriptor);
  return ::linkat(AT_FDCWD, path, AT_FDCWD, name, AT_SYMLINK_FOLLOW) == 0;
}

int make_temporary_file(char* name) { return ::mkostemp(name, O_CLOEXEC); }

bool replace_file(const char* from, const char* to) { return ::rename(from, to) == 0; }

// On POSIX the folder's permissions decide, and the rename says so.
const char* kept_from_replacing(const char*) { return nullptr; }

// A lock on the folder itself: no file is made for it.
FolderTurn::FolderTurn(const char* folder) : descriptor_(::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
  if (descriptor_ < 0) return;
  int locked;
  while ((locked = ::flock(descriptor_, LOCK_EX)) != 0 && errno == EINTR) {
  }
  held_ = locked == 0;
}

FolderTurn::~FolderTurn() {
  if (descriptor_ >= 0) ::close(descriptor_);
}

}  // namespace zephran::lists
