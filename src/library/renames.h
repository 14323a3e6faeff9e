#pragma once
// What renaming and moving notes and notebooks share.

#include <filesystem>
#include <string>

#include "core/app_error.h"
#include "library/side_files.h"

namespace quorin {

namespace fs = std::filesystem;

// A folder that can be handled as a notebook: a folder (links followed) that is no note folder and
// lies inside none. "笔记本不存在" otherwise.
Status check_notebook_folder(const fs::path& folder);

// Refuses to give a note folder the name `new_name` when it already holds a file that its renamed
// Markdown file would replace (the user's file is never deleted), or when the file name would be
// too long.
Status check_markdown_rename(const fs::path& note_folder, const std::string& old_name,
                             const std::string& new_name);

// After the note folder got the name `new_name`: renames its Markdown file to match (never
// replacing anything) and rewrites its title heading.
Status rename_markdown_file(const fs::path& note_folder, const std::string& old_name,
                            const std::string& new_name);

// Renames or moves a note folder to `target` (whose name is `new_name`) together with its Markdown
// file, after checking that both renames can be done. When the file rename fails all the same, the
// folder is put back: a folder whose file lost its name would no longer be a note.
Status rename_note_folder(const fs::path& folder, const fs::path& target,
                          const std::string& old_name, const std::string& new_name);

// Writes an order file after a rename or move has been done. The order only places the item in its
// notebook (an item missing from it lists after the ordered ones), so a failure here does not
// turn the done change into a failed command.
void write_order_after_change(const fs::path& folder, const OrderFile& order);

}  // namespace quorin
