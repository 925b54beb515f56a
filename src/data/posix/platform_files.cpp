#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "data/platform_files.h"

namespace zephran::data::platform {
namespace {

bool same_file(const struct stat& status, const FileIdentity& made) {
  return made.known != 0 && S_ISREG(status.st_mode) && status.st_dev == made.volume && status.st_ino == made.index;
}

// Every signal held for the few calls that make the file and record it, so
// the break path never meets a file of ours that it does not know.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t all;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &previous_);
  }
  ~SignalsHeld() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t previous_;
};

// Takes the name from a regular file that stands there; false if anything
// else stands there or the name cannot be taken (in a folder with the
// sticky bit, another user's file).
bool clear_name(const char* name) {
  struct stat status;
  if (::lstat(name, &status) != 0) return errno == ENOENT;
  if (!S_ISREG(status.st_mode)) return false;
  return ::unlink(name) == 0 || errno == ENOENT;
}

}  // namespace

int make_fresh_file(const char* name, FileIdentity& made) {
  const SignalsHeld held;
  if (!clear_name(name)) return -1;
  // O_EXCL: if anything came to stand there meanwhile, this fails rather
  // than opening it.
  const int descriptor = ::open(name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (descriptor < 0) return -1;
  struct stat status;
  if (::fstat(descriptor, &status) != 0) {
    ::close(descriptor);
    ::unlink(name);
    return -1;
  }
  made.volume = status.st_dev;
  made.index = status.st_ino;
  made.known = 1;
  return descriptor;
}

int open_same_file(const char* name, const FileIdentity& made) {
  if (made.known == 0) return -1;
  // O_NONBLOCK: a FIFO put in its place opens at once, and is then refused;
  // reads of a regular file do not heed it.
  const int descriptor = ::open(name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0) return -1;
  struct stat status;
  if (::fstat(descriptor, &status) != 0 || !same_file(status, made)) {
    ::close(descriptor);
    return -1;
  }
  return descriptor;
}

void remove_same_file(const char* name, FileIdentity& made) noexcept {
  struct stat status;
  if (made.known != 0 && ::lstat(name, &status) == 0 && same_file(status, made)) ::unlink(name);
  made.known = 0;
}

int take_folder_turn() {
  const int folder = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return -1;
  while (::flock(folder, LOCK_EX) != 0) {
    if (errno != EINTR) {
      ::close(folder);
      return -1;
    }
  }
  return folder;
}

// Closing the folder's last descriptor ends the turn.
void end_folder_turn(int turn) {
  if (turn >= 0) ::close(turn);
}

}  // namespace zephran::data::platform
