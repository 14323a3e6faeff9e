#pragma once
// What renaming and moving notes and notebooks share.

#include <filesystem>
#include <string>

#include "lib/app_error.h"

namespace quorin {

namespace fs = std::filesystem;

// A folder that can be handled as a notebook: a folder (links followed) that is no note folder.
// "笔记本不存在" otherwise.
Status check_notebook_folder(const fs::path& folder);

// Refuses to give a note folder the name `new_name` when it already holds a file that its renamed
// Markdown file would replace: the user's file is never deleted.
Status check_markdown_rename(const fs::path& note_folder, const std::string& old_name, const std::string& new_name);

// After the note folder got the name `new_name`: renames its Markdown file to match (never
// replacing anything) and rewrites its title heading.
Status rename_markdown_file(const fs::path& note_folder, const std::string& old_name, const std::string& new_name);

}  // namespace quorin
