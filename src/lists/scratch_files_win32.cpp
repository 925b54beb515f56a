// On the Windows console a break (Ctrl-C, Ctrl-Break, the window closed)
// comes to a handler on a thread of its own while the builder runs on. The
// handler waits for a hold to end, removes the names, and keeps the hold
// until the process is gone, so that no file is made or renamed after it.
#include <windows.h>

#include "lists/scratch_files.h"

namespace zephran::lists {
namespace {

// Nine temporary lists and a backup name for each old one.
constexpr int slots = 2 * 9;
const char* volatile names[slots] = {};

SRWLOCK hold = SRWLOCK_INIT;
int hold_depth = 0;  // the builder's own thread alone counts its holds

BOOL WINAPI remove_and_end(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) return FALSE;
  AcquireSRWLockExclusive(&hold);  // never let go
  for (const char* volatile& slot : names) {
    const char* name = slot;
    if (name != nullptr) DeleteFileA(name);
  }
  // The status Windows ends a program with on a break.
  TerminateProcess(GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
  return TRUE;
}

}  // namespace

// A program started with Ctrl-C ignored is not called for it: it stays ignored.
void remove_scratch_files_on_signals() { SetConsoleCtrlHandler(remove_and_end, TRUE); }

void ScratchName::remember(const char* path) {
  const SignalsHeld held;
  forget();
  for (int slot = 0; slot < slots; ++slot) {
    if (names[slot] == nullptr) {
      names[slot] = path;
      slot_ = slot;
      return;
    }
  }
}

// Under the hold, so that the handler never reads a name whose text is going.
void ScratchName::forget() {
  if (slot_ < 0) return;
  const SignalsHeld held;
  names[slot_] = nullptr;
  slot_ = -1;
}

SignalsHeld::SignalsHeld() {
  if (hold_depth++ == 0) {
    AcquireSRWLockExclusive(&hold);
    outermost_ = true;
  }
}

SignalsHeld::~SignalsHeld() {
  --hold_depth;
  if (outermost_) ReleaseSRWLockExclusive(&hold);
}

}  // namespace zephran::lists
