// The few POSIX file calls and flags the data room and the list builder use
// that Windows' C runtime names differently or lacks, included by the
// sources that use them on Windows only. Every file is opened in binary
// mode there: the text rules are our own.
#pragma once

#include <direct.h>
#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <wctype.h>

#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstring>

// A descriptor is never handed to a child, and its bytes are the file's;
// the others have no meaning on Windows: no FIFOs to wait on, and the C
// runtime makes no symbolic links.
#define O_CLOEXEC (_O_NOINHERIT | _O_BINARY)
#define O_NONBLOCK 0
#define O_NOFOLLOW 0

// read and write with the POSIX types, so that they fit the system-call
// seam's pointers; the C runtime's own take and give int.
inline ssize_t read(int descriptor, void* bytes, std::size_t count) {
  return ::_read(descriptor, bytes, static_cast<unsigned>(count < INT_MAX ? count : INT_MAX));
}
inline ssize_t write(int descriptor, const void* bytes, std::size_t count) {
  return ::_write(descriptor, bytes, static_cast<unsigned>(count < INT_MAX ? count : INT_MAX));
}

inline int fsync(int descriptor) { return ::_commit(descriptor); }
// Windows keeps no permission bits beyond read-only, which a new file never has.
inline int fchmod(int, int) { return 0; }
inline int lstat(const char* name, struct stat* status) { return ::stat(name, status); }

// Windows' wide-character classes know every alphabet in any locale.
// wint_t holds 16 bits there, so the class is known in the Basic
// Multilingual Plane only.
struct zephran_any_locale {};
using locale_t = const zephran_any_locale*;
#define LC_CTYPE_MASK 1
inline locale_t newlocale(int, const char*, locale_t) {
  static const zephran_any_locale any;
  return &any;
}
inline int iswupper_l(wint_t code, locale_t) { return ::iswupper(code); }

// Makes a new folder from a name ending in XXXXXX, which is filled in.
inline char* mkdtemp(char* name) {
  if (::_mktemp_s(name, std::strlen(name) + 1) != 0 || ::_mkdir(name) != 0) return nullptr;
  return name;
}
