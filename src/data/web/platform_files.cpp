// The results file in a web page's file system (emscripten's in-memory
// one). It belongs to one run of the program alone, so there is no other
// copy to take turns with; it has no hard links, and its descriptors
// follow a file by the name it was opened under, so the file is made
// under its own name at once rather than named after it is made.
#include "data/platform_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "data/posix/made_file.h"
#include "data/system_calls.h"

namespace zephran::data::platform {
namespace {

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

// There is no turn to end: the name stays for the report, as it was made.
void end_turn_keeping_file(const char*, FileIdentity&) noexcept {}

int read_back(const char* name, const FileIdentity& made) { return open_same_file(name, made); }

// There is no turn to end.
void remove_same_file(const char* name, FileIdentity& made) noexcept { forget_made_file(name, made); }

}  // namespace zephran::data::platform
