// move_note and move_notebook. A moved item keeps its name where that is free in the target and
// otherwise takes the first free numbered name. A move that answers with an error has changed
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
#include "platform/platform.h"

namespace quorin::commands {
namespace {

// Works on the text of a library path, not on the disk: "a/b/c" gives "a/b", and a path without a
// slash gives the empty string.
std::string parent_of(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// The target of a move: an existing folder that is no note folder.
Status check_target_notebook(const fs::path& folder) {
  if (!check_notebook_folder(folder).ok()) return AppError::message("目标笔记本不存在");
  return {};
}

// The slash joins the prefix test so that only whole segments match: for the path "a/b", "a/b/c"
// lies inside and "a/bc" does not.
bool inside_or_same(const std::string& candidate, const std::string& path) {
  return candidate == path || candidate.rfind(path + "/", 0) == 0;
}

}  // namespace

Result<Json> move_note(const CommandContext& ctx, const Text& given_path,
                       const Text& given_notebook_path) {
  // Read while the note is still at its old path; the announcement at the end needs this text
  // beside the one read after the move.
  QUORIN_ASSIGN(std::string before, read_note_content(given_path));
  QUORIN_ASSIGN(std::string path, normalize_library_path(given_path));
  // An unusable target is refused by its resolution below.
  auto normalized_target = normalize_library_path(given_notebook_path);
  std::string to_notebook_path = normalized_target.ok() ? *normalized_target : given_notebook_path;
  QUORIN_TRY(ensure_library());
  QUORIN_ASSIGN(fs::path folder, resolve_library_path(path));
  if (!exists_through_links(folder)) return AppError::message("笔记不存在");
  std::string name = folder.filename().string();

  std::string new_path = path;
  // A note already in the target skips the rename and both order files, so new_path stays equal to
  // path and is announced that way.
  if (parent_of(path) != to_notebook_path) {
    QUORIN_ASSIGN(fs::path target, resolve_library_path(to_notebook_path));
    QUORIN_TRY(check_target_notebook(target));
    // If the target holds "Plan" and "Plan 2", the note arrives as "Plan 3". From here on the old
    // notebook is addressed by name and the target by new_name.
    std::string new_name = unique_child_name(target, name);
    QUORIN_TRY(rename_note_folder(folder, target / new_name, name, new_name));

    fs::path old_notebook = folder.parent_path();
    OrderFile old_order = read_order_file(old_notebook);
    remove_from_order(old_order.notes, name);
    // The folder has already moved, so the order files only follow it: no result is examined here,
    // and the command goes on.
    write_order_after_change(old_notebook, old_order);
    OrderFile new_order = read_order_file(target);
    move_to_order_end(new_order.notes, new_name);
    write_order_after_change(target, new_order);
    new_path = to_notebook_path + "/" + new_name;
  }

  QUORIN_ASSIGN(std::string after, read_note_content(new_path));
  return announce_path_change(ctx.app, ctx.window, {path, new_path, "note", before, after});
}

Result<Json> move_notebook(const CommandContext& ctx, const Text& given_path,
                           const OptText& to_parent_path, const OptText& before_notebook_path) {
  QUORIN_TRY(ensure_library());
  QUORIN_ASSIGN(std::string path, normalize_library_path(given_path));
  QUORIN_ASSIGN(fs::path folder, resolve_library_path(path));
  QUORIN_TRY(check_notebook_folder(folder));
  std::string name = folder.filename().string();
  fs::path parent = folder.parent_path();
  if (parent.empty()) return AppError::message("无效路径");

  // No parent, or one of white space only, selects the library root and leaves target_path empty.
  std::string target_path = to_parent_path ? trim_white_space(*to_parent_path) : std::string();
  fs::path target;
  if (!target_path.empty()) {
    QUORIN_ASSIGN(target, resolve_library_path(target_path));
    QUORIN_ASSIGN(target_path, normalize_library_path(target_path));
    // Comparing text works because both paths are normalized by now. It has to happen before the
    // rename, which would otherwise be asked to put a folder into its own subtree.
    if (inside_or_same(target_path, path)) return AppError::message("不能移动到自身或子笔记本下");
  } else {
    QUORIN_ASSIGN(target, library_root());
  }
  QUORIN_TRY(check_target_notebook(target));

  // A notebook that stays in its parent keeps its own name.
  bool same_parent = target == parent;
  // In its own parent the notebook would collide with itself, and "Work" would become "Work 2".
  std::string new_name = same_parent ? name : unique_child_name(target, name);
  if (!same_parent) QUORIN_TRY(platform::rename_no_replace(folder, target / new_name));

  OrderFile source = read_order_file(parent);
  remove_from_order(source.notebooks, name);
  // The copy is taken after the name was removed, so reinserting lists it once. Moving A before C
  // in A, B, C first leaves B, C and then gives B, A, C; a position taken before the removal would
  // be one too high.
  OrderFile destination = same_parent ? source : read_order_file(target);
  // Drops an entry the target's order may still hold under this name, which would otherwise be
  // listed twice.
  if (!same_parent) remove_from_order(destination.notebooks, new_name);
  std::optional<size_t> index;
  // Only the last segment is looked up, in the target's list. While index stays empty, the
  // notebook goes to the end.
  if (before_notebook_path)
    index = position_in_order(destination.notebooks, last_path_segment(*before_notebook_path));
  if (index)
    insert_in_order(destination.notebooks, *index, new_name);
  else
    move_to_order_end(destination.notebooks, new_name);
  if (same_parent) {
    QUORIN_TRY(
        write_order_file(target, destination));  // the new place in the order is the whole change
  } else {
    write_order_after_change(target, destination);
    write_order_after_change(parent, source);
  }

  // Directly under the root the path is the bare name, without a leading slash.
  std::string new_path = target_path.empty() ? new_name : target_path + "/" + new_name;
  return announce_path_change(ctx.app, ctx.window,
                              {path, new_path, "notebook", std::nullopt, std::nullopt});
}

}  // namespace quorin::commands
