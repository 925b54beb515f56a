// What the results file needs of the platform's file system, in one place:
// a file made afresh, known again by its identity, removed by name from the
// break path, and the turn that copies of the program in one folder take.
#pragma once

#include <csignal>
#include <cstdint>

namespace zephran::data::platform {

// Which file a name stood for when it was made. The break path reads it,
// so known is set last, once the rest is in place.
struct FileIdentity {
  std::uint64_t volume = 0;
  std::uint64_t index = 0;
  volatile std::sig_atomic_t known = 0;
};

// Makes a new, empty regular file at name (0666 less the umask) and returns
// a descriptor to write it, filling made; -1 if it cannot. A regular file
// already there loses the name first, so nothing is ever written through a
// hard link or into a file that was there before; anything else there (a
// link, a folder, a FIFO) and a file this process may not remove are
// refused and left alone. No break can see the file before made is filled.
int make_fresh_file(const char* name, FileIdentity& made);

// A descriptor to read name if it still is the file made names; else -1.
int open_same_file(const char* name, const FileIdentity& made);

// Removes name if it still is the file made names; made is forgotten.
// Async-signal-safe: the break path calls it.
void remove_same_file(const char* name, FileIdentity& made) noexcept;

// Waits for this process's turn in the working folder, which no other copy
// holds until end_folder_turn, or until this process ends. Makes no file.
// -1 if the folder cannot be held (there is then no turn to end).
int take_folder_turn();
void end_folder_turn(int turn);

#ifdef _WIN32
// A descriptor to read name that lets others delete, rename or replace the
// file meanwhile, as reads on POSIX do (the C runtime's open does not);
// -1 if it cannot be opened.
int open_shared_for_reading(const char* name);
#endif

}  // namespace zephran::data::platform
