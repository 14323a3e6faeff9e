#pragma once
// The whole-library backup: "Notebooks" and "Trash" as one compact JSON document
// {"format":"QuorinNoteEditor","version":1,"entries":[{path, data, sha256}, …]}, every file in
// standard padded Base64 with its SHA-256 digest, every folder as an entry of its own.

#include <string>

#include "core/app_error.h"
#include "library/tree_copy.h"
#include "core/json.h"

namespace quorin {

inline constexpr std::string_view kBackupFormat = "QuorinNoteEditor";
inline constexpr size_t kBackupMaxEntries = 50000;

// Writes the backup to a destination where nothing exists yet; returns {path, noteCount}.
Result<Json> create_backup(const std::string& destination);

}  // namespace quorin
