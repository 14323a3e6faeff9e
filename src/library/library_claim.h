#pragma once
// One library, one process. The first library command of a process takes an exclusive lock on a
// file in the data folder and keeps it until the process ends, so a second program or command
// driver on the same data folder cannot interleave its writes with ours (the storage lock only
// orders the commands of one process). Once the lock is held, the leftovers of earlier runs
// that were killed mid-operation are removed: no other process can still be using them.

#include <filesystem>
#include <string_view>

#include "core/app_error.h"

namespace quorin {

inline constexpr std::string_view kLibraryLockFile = ".library.lock";
inline constexpr std::string_view kLibraryInUse = "笔记库正被另一个 QuorinNoteEditor 进程使用，请先关闭它";

// Takes the lock for the current data folder when this process does not hold it yet (creating
// the data folder, as the library check would). Fails with kLibraryInUse while another process
// holds it.
Status claim_library();

// Removes the staging folders in the data folder and the temporary files of atomic writes below
// it that a killed run left behind. Links are never followed.
void remove_leftovers(const std::filesystem::path& data);

}  // namespace quorin
