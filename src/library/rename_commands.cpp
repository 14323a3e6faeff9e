// rename_note and rename_notebook. A rename never replaces anything: a name the file system
// reports as taken is refused (where it ignores letter case, a change of case alone too), and the
// folder rename itself refuses an existing target. A rename that answers with an error has changed
// nothing.

#include "library/folders.h"
#include "library/library_check.h"
#include "library/library_commands.h"
#include "library/names.h"
#include "library/note_text.h"
#include "library/path_change.h"
#include "library/paths.h"
#include "library/renames.h"
#include "library/side_files.h"
#include "library/text.h"
#include "library/title_heading.h"
#include "platform/platform.h"

namespace quorin::commands {

// The text is read on both sides of the rename: `before` while the old path still resolves,
// `after` from the new path, once the title heading may have been rewritten. A title that trims to
// the present name skips the rename, yet the change is still announced, with equal paths.
Result<Json> rename_note(const CommandContext& ctx, const Text& given_path, const Text& new_title) {
  QUORIN_ASSIGN(std::string before, read_note_content(given_path));
  QUORIN_ASSIGN(std::string path, normalize_library_path(given_path));
  QUORIN_TRY(ensure_library());
  QUORIN_TRY(validate_name(new_title));
  std::string title = trim_white_space(new_title);
  QUORIN_ASSIGN(fs::path folder, resolve_library_path(path));
  if (!exists_through_links(folder)) return AppError::message("笔记不存在");
  std::string old_name = folder.filename().string();

  std::string new_path = path;
  // Compared after trimming, so " Plan " for the note "Plan" renames nothing. Without this test
  // the taken-name check below would find the note's own folder and refuse.
  if (old_name != title) {
    fs::path notebook = folder.parent_path();
    if (notebook.empty()) return AppError::message("无效路径");
    if (child_name_taken(notebook, title)) return AppError::message("同一笔记本下已存在同名笔记");
    QUORIN_TRY(rename_note_folder(folder, notebook / title, old_name, title));

    // Read once the folder has its new name, so a refused rename leaves the order alone. The list
    // of notebooks is written back as read.
    OrderFile order = read_order_file(notebook);
    rename_in_order(order.notes, old_name, title);
    write_order_after_change(notebook, order);
    new_path = replace_last_segment(path, title);
  }

  QUORIN_ASSIGN(std::string after, read_note_content(new_path));
  return announce_path_change(ctx.app, ctx.window, {path, new_path, "note", before, after});
}

Result<Json> rename_notebook(const CommandContext& ctx, const Text& given_path,
                             const Text& new_name) {
  QUORIN_TRY(ensure_library());
  QUORIN_ASSIGN(std::string path, normalize_library_path(given_path));
  QUORIN_TRY(validate_name(new_name));
  std::string name = trim_white_space(new_name);
  QUORIN_ASSIGN(fs::path folder, resolve_library_path(path));
  QUORIN_TRY(check_notebook_folder(folder));
  std::string old_name = folder.filename().string();

  std::string new_path = path;
  if (old_name != name) {
    fs::path parent = folder.parent_path();
    if (parent.empty()) return AppError::message("无效路径");
    if (child_name_taken(parent, name)) return AppError::message("同一级别下已存在同名笔记本");
    // A notebook has no file named after it, so the folder name is the one length to check and a
    // single rename is enough.
    QUORIN_TRY(platform::check_name_length(parent, name));
    QUORIN_TRY(platform::rename_no_replace(folder, parent / name));

    // The entry to change sits in the parent's list of notebooks. The notebook's own order file
    // moves along with it and holds bare names, so it needs no edit.
    OrderFile order = read_order_file(parent);
    rename_in_order(order.notebooks, old_name, name);
    write_order_after_change(parent, order);
    new_path = replace_last_segment(path, name);
  }
  return announce_path_change(ctx.app, ctx.window,
                              {path, new_path, "notebook", std::nullopt, std::nullopt});
}

}  // namespace quorin::commands
