#pragma once
// Checks and staging shared by the transfers: where an export, backup or PDF may be created, which
// relative paths from outside the store are acceptable, and the hidden staging folders in which an
// import or restore is assembled before it is moved into the library.

#include <filesystem>
#include <string>
#include <string_view>

#include "core/app_error.h"
#include "library/temporary_path.h"
#include "library/tree_copy.h"

namespace quorin {

namespace fs = std::filesystem;

inline constexpr std::string_view kFixedNotebookMeta = R"({"icon":"folder","colorHex":null})";
inline constexpr std::string_view kFixedNoteMeta = R"({"icon":"document","colorHex":null})";

// An absolute path where nothing exists yet, whose parent exists and lies outside the data folder.
// Returns the canonical parent joined with the last component: the path to create.
Result<fs::path> validate_export_target(std::string_view destination);

// A '/'-separated relative path of plain names that pass the Windows naming rules.
Result<std::string> validate_relative_path(std::string_view path);

// Runs the library check, then creates ".jqv-stage-<uuid>" in the data folder.
Result<TemporaryPath> create_staging_dir();

Status write_fixed_notebook_meta(const fs::path& file);

// True when the item itself is a link (symbolic link); reads nothing behind it.
bool is_link_item(const fs::path& path);

}  // namespace quorin
