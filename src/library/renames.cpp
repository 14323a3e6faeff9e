/*
 * Carries a rename or move of a note folder through to the Markdown file named after it. When the
 * name changes, its length and a clash inside the folder are tested first; then the folder is
 * renamed, then the file, looked up under the folder's new path. The order file is separate:
 * callers write it after the rename has succeeded.
 */
#include "library/renames.h"

#include "library/folders.h"
#include "library/names.h"
#include "library/paths.h"
#include "library/side_files.h"
#include "library/title_heading.h"
#include "platform/platform.h"

namespace quorin {

Status check_notebook_folder(const fs::path& folder) {
  if (!is_folder(folder)) return AppError::message("笔记本不存在");
  return check_outside_notes(folder);
}

Status check_markdown_rename(const fs::path& note_folder, const std::string& old_name,
                             const std::string& new_name) {
  std::string new_file = new_name + ".md";
  QUORIN_TRY(platform::check_name_length(note_folder, new_name, ".md"));
  // Without an old Markdown file no file will be renamed, so a file with the new name is in no
  // danger and does not block the folder.
  if (exists_through_links(note_markdown_file(note_folder, old_name)) &&
      child_name_taken(note_folder, new_file))
    return AppError::message("笔记文件夹中已有同名文件，未重命名：" + new_file);
  return {};
}

Status rename_markdown_file(const fs::path& note_folder, const std::string& old_name,
                            const std::string& new_name) {
  fs::path old_file = note_markdown_file(note_folder, old_name);
  if (!exists_through_links(old_file)) return {};
  fs::path new_file = note_markdown_file(note_folder, new_name);
  QUORIN_TRY(platform::rename_no_replace(old_file, new_file));
  rewrite_title_heading(new_file, new_name);
  return {};
}

Status rename_note_folder(const fs::path& folder, const fs::path& target,
                          const std::string& old_name, const std::string& new_name) {
  if (new_name != old_name) QUORIN_TRY(check_markdown_rename(folder, old_name, new_name));
  QUORIN_TRY(platform::rename_no_replace(folder, target));
  if (new_name == old_name) return {};
  if (auto renamed = rename_markdown_file(target, old_name, new_name); !renamed.ok()) {
    // The caller gets the error of the file rename, whether or not the folder could be put back.
    static_cast<void>(platform::rename_no_replace(target, folder));
    return renamed;
  }
  return {};
}

void write_order_after_change(const fs::path& folder, const OrderFile& order) {
  static_cast<void>(write_order_file(folder, order));
}

}  // namespace quorin
