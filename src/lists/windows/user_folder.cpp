#include "lists/user_folder.h"

#include <windows.h>

#include <string>

#include "lists/builder.h"

namespace zephran::lists {

// The folder that holds zephran-lists.exe, which the zip puts beside
// zephran.exe: where a double click on zephran.exe reads the lists. The
// name comes in the program's code page, UTF-8 by its manifest.
std::string user_folder() {
  std::string path(MAX_PATH, '\0');
  for (;;) {
    const DWORD length = GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) throw Failure("--user: the folder of zephran-lists.exe is not known");
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(path.size() * 2);  // cut short: try a larger buffer
  }
  return path.substr(0, path.find_last_of("\\/"));
}

}  // namespace zephran::lists
