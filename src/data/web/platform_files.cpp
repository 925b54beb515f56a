// The results file in a web page's file system (emscripten's in-memory
// one). It belongs to one run of the program alone, so there is no other
// copy to take turns with; it has no hard links, and its descriptors
// follow a file by the name it was opened under, so the file is made
// under its own name at once rather than named after it is made.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "data/platform_files.h"
#include "data/system_calls.h"

namespace zephran::data {
namespace {

int open_file(const char* name, int flags, mode_t mode) { return ::open(name, flags, mode); }
int duplicate_file(int descriptor) { return ::fcntl(descriptor, F_DUPFD_CLOEXEC, 0); }

}  // namespace

SystemCalls system_calls = {::read,   ::write, open_file, ::fstat,  ::lstat,
                            ::fchmod, ::flock, ::linkat,  ::unlink, duplicate_file};

namespace platform {
namespace {

bool is_made_file(const struct stat& status, const FileIdentity& made) {
  return made.known != 0 && S_ISREG(status.st_mode) && status.st_dev == made.volume && status.st_ino == made.index;
}

// A regular file standing at name loses it; anything else there is refused.
bool clear_name(const char* name) {
  struct stat standing;
  if (system_calls.lstat(name, &standing) != 0) return errno == ENOENT;
  return S_ISREG(standing.st_mode) && (system_calls.unlink(name) == 0 || errno == ENOENT);
}

}  // namespace

MadeFile make_fresh_file(const char* name, FileIdentity& made) {
  if (!clear_name(name)) return {Made::refused, -1};
  const int file = system_calls.open(name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
  if (file < 0) return {Made::refused, -1};
  struct stat status;
  if (system_calls.fstat(file, &status) != 0) {
    ::close(file);
    system_calls.unlink(name);
    return {Made::refused, -1};
  }
  made.volume = status.st_dev;
  made.index = status.st_ino;
  made.known = 1;
  return {Made::file, file};
}

int open_same_file(const char* name, const FileIdentity& made) {
  if (made.known == 0) return -1;
  const int descriptor = system_calls.open(name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC, 0);
  if (descriptor < 0) return -1;
  struct stat status;
  if (system_calls.fstat(descriptor, &status) != 0 || !is_made_file(status, made)) {
    ::close(descriptor);
    return -1;
  }
  return descriptor;
}

void remove_same_file(const char* name, FileIdentity& made) noexcept {
  struct stat status;
  if (made.known != 0 && system_calls.lstat(name, &status) == 0 && is_made_file(status, made))
    system_calls.unlink(name);
  made.known = 0;
}

}  // namespace platform
}  // namespace zephran::data
