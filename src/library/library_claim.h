#pragma once
// One library, one process. The first library command of a process takes an exclusive lock on a
// file in the data folder and keeps it until the process ends, so a second program or command
// driver on the same data folder cannot interleave its writes with ours (the storage lock only
// orders the commands of one process). Once the lock is held, the leftovers of earlier runs
// that were killed mid-operation are removed: no other process can still be using them. The
// staging folders go at once, after the moves of a killed import or restore into the library are
// undone (staged_moves.h); the temporary files of atomic writes, which can be anywhere in
// the library, are looked for afterwards, a few folders at a time (sweep_write_temps), so the
// walk never stands between the program's start and its first listing.

#include <filesystem>
#include <string_view>

#include "core/app_error.h"

namespace quorin {

inline constexpr std::string_view kLibraryLockFile = ".library.lock";
inline constexpr std::string_view kLibraryInUse =
    "笔记库正被另一个 QuorinNoteEditor 进程使用，请先关闭它";

// Takes the lock for the current data folder when this process does not hold it yet (creating
// the data folder, as the library check would). Fails with kLibraryInUse while another process
// holds it.
Status claim_library();

// Removes the staging folders and the temporary files of atomic writes in the data folder
// itself that a killed run left behind, and the temporaries beside the user's destinations that
// the list of outside temporaries still names (outside_temporaries.h). Links are never followed.
void remove_leftovers(const std::filesystem::path& data);

// Reads up to `folders` more folders of the library and the trash for the temporary files of
// atomic writes left by a killed run, and removes those whose change time is before the claim:
// a file this process writes is always newer, so no write in progress is touched. Links are
// never followed. Returns true while folders are left to read. The caller holds the storage lock,
// so no command moves or copies a folder meanwhile.
bool sweep_write_temps(size_t folders);

// True while sweep_write_temps has folders left to read; callable without the storage lock.
bool write_temps_left();

}  // namespace quorin
