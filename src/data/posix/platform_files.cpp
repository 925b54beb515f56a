// The results file on POSIX files. The turn that copies of the program in
// one folder take is a lock on the results file itself: each copy locks
// its new file before the file has its name, so a copy that finds the name
// taken waits on the lock of the file standing there. Its maker removes it
// before letting go, so a file that can be locked and still has the name
// is a leftover that nobody holds. No other file is made, and the folder
// need not be readable.
#include "data/platform_files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "data/posix/made_file.h"
#include "data/system_calls.h"

namespace zephran::data {
namespace platform {
namespace {

// The descriptor that holds the lock of the file made last, for as long as
// this process's turn lasts; -1 between turns.
volatile sig_atomic_t turn_descriptor = -1;

bool same_file(const struct stat& status, const struct stat& other) {
  return S_ISREG(status.st_mode) && status.st_dev == other.st_dev && status.st_ino == other.st_ino;
}

// Every signal held for the few calls that name the file and record it, so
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

// Waits, signals let through, for the lock; false, with errno ENOLCK, if
// the file system gives none.
bool lock(int descriptor) {
  while (system_calls.flock(descriptor, LOCK_EX) != 0) {
    if (errno != EINTR) {
      errno = ENOLCK;
      return false;
    }
  }
  return true;
}

void close_keeping_errno(int descriptor) {
  const int error = errno;
  ::close(descriptor);
  errno = error;
}

// Locked, and readable and writable by its user alone whatever the umask:
// while it stands in a shared folder, nobody else may add lines to it.
bool prepare(int file, struct stat& status) {
  return system_calls.fchmod(file, S_IRUSR | S_IWUSR) == 0 && lock(file) && system_calls.fstat(file, &status) == 0;
}

// A file system without files that have no name, or a system without
// /proc to name one through.
bool no_unnamed_files(int error) {
  return error == EOPNOTSUPP || error == EISDIR || error == EINVAL || error == ENOENT;
}

// The folder name stands in, and a name beside it for this process alone.
struct Place {
  char folder[PATH_MAX];
  char scratch_name[PATH_MAX];
};

Place place_of(const char* name) {
  Place place;
  const char* slash = std::strrchr(name, '/');
  const int folder_length = slash == nullptr ? 0 : static_cast<int>(slash - name);
  const char* base = slash == nullptr ? name : slash + 1;
  std::snprintf(place.folder, sizeof place.folder, "%.*s", folder_length, name);
  if (slash == nullptr) std::snprintf(place.folder, sizeof place.folder, ".");
  if (slash == name) std::snprintf(place.folder, sizeof place.folder, "/");
  std::snprintf(place.scratch_name, sizeof place.scratch_name, "%.*s.%s.%ld", static_cast<int>(base - name), name, base,
                static_cast<long>(::getpid()));
  return place;
}

// A new file without a name, locked, then given name; -1 if it cannot be.
int name_unnamed_file(const char* name, const Place& place, struct stat& status) {
  const int file = system_calls.open(place.folder, O_TMPFILE | O_RDWR | O_CLOEXEC, S_IRUSR | S_IWUSR);
  if (file < 0) return -1;
  char path[32];
  std::snprintf(path, sizeof path, "/proc/self/fd/%d", file);
  if (prepare(file, status) && system_calls.linkat(AT_FDCWD, path, AT_FDCWD, name, AT_SYMLINK_FOLLOW) == 0) return file;
  close_keeping_errno(file);
  return -1;
}

// The same through a scratch name of this process's own, which goes again
// at once.
int name_file_made_by_scratch_name(const char* name, const Place& place, struct stat& status) {
  // A scratch name with this process's number is a leftover of a process long gone.
  system_calls.unlink(place.scratch_name);
  const int file =
      system_calls.open(place.scratch_name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
  if (file < 0) {
    if (errno == EEXIST) errno = EACCES;  // never taken for the results file's name
    return -1;
  }
  const bool named = prepare(file, status) && system_calls.linkat(AT_FDCWD, place.scratch_name, AT_FDCWD, name, 0) == 0;
  const int error = errno;
  system_calls.unlink(place.scratch_name);
  errno = error;
  if (named) return file;
  close_keeping_errno(file);
  return -1;
}

// A new file, locked, given name if nothing stands there (-1 and EEXIST
// if something does). Where a file cannot be made without a name, it is
// made under a scratch name.
int make_named_file(const char* name, struct stat& status) {
  const Place place = place_of(name);
  const int file = name_unnamed_file(name, place, status);
  if (file >= 0 || !no_unnamed_files(errno)) return file;
  return name_file_made_by_scratch_name(name, place, status);
}

enum class Holder { gone, refused, no_turn };

// Waits until no copy holds the file that stands at name. A leftover that
// nobody holds is removed while it is locked, so that no other copy that
// waited for it removes a newer file by its name.
Holder wait_for_holder(const char* name) {
  struct stat named;
  if (system_calls.lstat(name, &named) != 0) return errno == ENOENT ? Holder::gone : Holder::refused;
  if (!S_ISREG(named.st_mode)) return Holder::refused;
  // O_NONBLOCK: a FIFO put in its place meanwhile opens at once, and is then
  // refused.
  const int file = system_calls.open(name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0);
  if (file < 0) return errno == ENOENT ? Holder::gone : Holder::no_turn;
  struct stat held;
  Holder holder = Holder::gone;
  if (system_calls.fstat(file, &held) != 0 || !S_ISREG(held.st_mode)) {
    holder = Holder::refused;
  } else if (!lock(file)) {
    holder = Holder::no_turn;
  } else if (system_calls.lstat(name, &named) == 0 && same_file(named, held) && system_calls.unlink(name) != 0 &&
             errno != ENOENT) {
    holder = Holder::refused;  // in a folder with the sticky bit, another user's file
  }
  ::close(file);
  return holder;
}

}  // namespace

MadeFile make_fresh_file(const char* name, FileIdentity& made) {
  for (;;) {
    struct stat status;
    int file;
    {
      const SignalsHeld held;
      file = make_named_file(name, status);
      if (file >= 0) {
        made.volume = status.st_dev;
        made.index = status.st_ino;
        made.known = 1;
        turn_descriptor = file;
      }
    }
    if (file >= 0) break;
    if (errno == ENOLCK) return {Made::no_turn, -1};
    if (errno != EEXIST) return {Made::refused, -1};
    switch (wait_for_holder(name)) {
      case Holder::gone:
        continue;
      case Holder::refused:
        return {Made::refused, -1};
      case Holder::no_turn:
        return {Made::no_turn, -1};
    }
  }
  // The writer's own descriptor: closing it keeps the lock.
  const int writer = system_calls.duplicate(turn_descriptor);
  if (writer < 0) {
    remove_same_file(name, made);
    return {Made::refused, -1};
  }
  return {Made::file, writer};
}

// The file goes before its lock does, so that a copy that waited for it
// never finds it standing.
void remove_same_file(const char* name, FileIdentity& made) noexcept {
  forget_made_file(name, made);
  const int turn = turn_descriptor;
  turn_descriptor = -1;
  if (turn >= 0) ::close(turn);
}

}  // namespace platform
}  // namespace zephran::data
