#pragma once
// Folder operations the library commands share. Tests go through links, as a listing does.

#include <filesystem>

#include "core/app_error.h"

namespace quorin {

namespace fs = std::filesystem;

// True when something exists at the path (links followed; a dangling link does not count).
bool exists_through_links(const fs::path& path);

// True when the path is a folder (links followed).
bool is_folder(const fs::path& path);

// Creates the folder and any missing parents; an existing folder is fine.
Status create_folder_chain(const fs::path& folder);

// Creates one new folder; fails when anything is already there.
Status create_new_folder(const fs::path& folder);

// Writes the default ".notebook.json" into a folder that has none.
Status ensure_notebook_meta(const fs::path& folder);

// Removes a folder tree. Links met inside it, or a root that is itself a link, are removed as
// links: what they point to is never touched.
Status remove_tree(const fs::path& path);

}  // namespace quorin
