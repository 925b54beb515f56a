// The steps of replacing the lists that each platform takes its own way: a
// scratch file without a name where the file system can make one, one with
// a name that a break can remove while it is open elsewhere, one file put
// in another's place in one step (Windows' rename will not replace a file
// that is there), and the turn that builders into one folder take.
#pragma once

namespace zephran::lists {

// A new file without a name in folder, readable as the umask lets new files
// be, to write and read; -1 where the file system (or the platform) makes
// none.
int make_unnamed_file(const char* folder);

// Gives a file made by make_unnamed_file its first name, which must be
// free. False with errno set when it cannot.
bool name_unnamed_file(int descriptor, const char* name);

// Makes a new file from a name ending in XXXXXX, which is filled in, and
// returns a descriptor to write it, closed on exec; -1 with errno set.
int make_temporary_file(char* name);

// False with errno set when it fails.
bool replace_file(const char* from, const char* to);

// Why a list that stands there may not be replaced (a read-only file on
// Windows); nullptr when nothing keeps it.
const char* kept_from_replacing(const char* path);

// Builders into one folder take turns, from their first scratch file to
// their last rename; the turn ends with the process, however it ends, so
// any scratch file found in the folder during a turn is a dead builder's.
class FolderTurn {
 public:
  explicit FolderTurn(const char* folder);
  ~FolderTurn();
  FolderTurn(const FolderTurn&) = delete;
  FolderTurn& operator=(const FolderTurn&) = delete;

  // False where the file system gives no lock: the build goes on, as
  // before, without taking turns or clearing leftovers.
  bool held() const { return held_; }

 private:
  bool held_ = false;
#ifdef _WIN32
  void* mutex_ = nullptr;
#else
  int descriptor_ = -1;
#endif
};

}  // namespace zephran::lists
