// create_note and create_notebook: a new empty note or notebook under the first free name.
// A creation that fails removes the folder it made; the order file is written last and only
// places the new item, which lists after the ordered names without it.

#include "library/files.h"
#include "library/folders.h"
#include "library/library_check.h"
#include "library/library_commands.h"
#include "library/names.h"
#include "library/paths.h"
#include "library/renames.h"
#include "library/side_files.h"
#include "library/text.h"
#include "platform/platform.h"

#include <functional>

namespace quorin::commands {
namespace {

std::string name_or_default(const OptText& requested, const char* fallback) {
  if (!requested || trim_white_space(*requested).empty()) return fallback;
  return *requested;
}

// Fills a folder made just now; on failure the folder goes again, whatever was put into it.
Status fill_new_folder(const fs::path& folder, const std::function<Status()>& fill) {
  QUORIN_TRY(create_new_folder(folder));
  Status filled = fill();
  if (!filled.ok()) static_cast<void>(remove_tree(folder));
  return filled;
}

}  // namespace

Result<Json> create_note(const Text& given_notebook_path, const OptText& title) {
  QUORIN_TRY(ensure_library());
  std::string wanted = name_or_default(title, "未命名笔记");
  QUORIN_TRY(validate_name(wanted));
  QUORIN_ASSIGN(fs::path notebook, resolve_library_path(given_notebook_path));
  QUORIN_ASSIGN(std::string notebook_path, normalize_library_path(given_notebook_path));
  QUORIN_TRY(platform::check_name_length(notebook, wanted, ".md"));  // before anything is made
  QUORIN_TRY(check_outside_notes(notebook));
  QUORIN_TRY(create_folder_chain(notebook));
  QUORIN_TRY(ensure_notebook_meta(notebook));

  std::string name = unique_child_name(notebook, wanted);
  QUORIN_TRY(platform::check_name_length(notebook, name, ".md"));
  fs::path folder = notebook / name;
  QUORIN_TRY(fill_new_folder(folder, [&]() -> Status {
    // The heading carries the chosen name, numbered suffix included.
    QUORIN_TRY(write_atomic_new(note_markdown_file(folder, name), "# " + name + "\n"));
    return ensure_note_dir(folder);
  }));

  OrderFile order = read_order_file(notebook);
  move_to_order_end(order.notes, name);
  write_order_after_change(notebook, order);
  return Json(notebook_path + "/" + name);
}

Result<Json> create_notebook(const OptText& preferred_name, const OptText& parent_path) {
  QUORIN_TRY(ensure_library());
  std::string wanted = name_or_default(preferred_name, "新建笔记本");
  QUORIN_TRY(validate_name(wanted));
  bool top_level = !parent_path || parent_path->empty();
  QUORIN_ASSIGN(fs::path parent, top_level ? library_root() : resolve_library_path(*parent_path));
  QUORIN_ASSIGN(std::string parent_text, top_level ? Result<std::string>(std::string())
                                                   : normalize_library_path(*parent_path));
  QUORIN_TRY(check_outside_notes(parent));
  QUORIN_TRY(create_folder_chain(parent));

  std::string name = unique_child_name(parent, wanted);
  QUORIN_TRY(platform::check_name_length(parent, name));
  fs::path folder = parent / name;
  QUORIN_TRY(fill_new_folder(folder, [&] { return write_notebook_meta(folder, NotebookMeta{}); }));

  OrderFile order = read_order_file(parent);
  move_to_order_end(order.notebooks, name);
  write_order_after_change(parent, order);
  return Json(top_level ? name : parent_text + "/" + name);
}

}  // namespace quorin::commands
