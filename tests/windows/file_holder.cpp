// Holds a file open for lists.sh, as a program that shares neither writing
// nor deleting does, or (with shares-deletion) one that lets others delete
// it but still keeps it from being replaced: says so with the file holding,
// and lets go once the file release appears.
#include <windows.h>

#include <cstring>

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const bool shares_deletion = argc > 2 && std::strcmp(argv[2], "shares-deletion") == 0;
  const DWORD share = FILE_SHARE_READ | (shares_deletion ? FILE_SHARE_DELETE : 0);
  const HANDLE file = CreateFileA(argv[1], GENERIC_READ, share, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 1;
  CloseHandle(CreateFileA("holding", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
  while (GetFileAttributesA("release") == INVALID_FILE_ATTRIBUTES) Sleep(10);
  CloseHandle(file);
  return 0;
}
