// create_note and create_notebook: a new empty note or notebook under the first free name.
// Nothing is undone when a later step fails; the order file is written last, so a leftover is
// only missing from it and still lists after the ordered names.

#include "lib/handlers.h"
#include "library/files.h"
#include "library/folders.h"
#include "library/library_check.h"
#include "library/names.h"
#include "library/paths.h"
#include "library/side_files.h"
#include "library/text.h"

namespace quorin::commands {
namespace {

std::string name_or_default(const OptText& requested, const char* fallback) {
  if (!requested || trim_white_space(*requested).empty()) return fallback;
  return *requested;
}

}  // namespace

Result<Json> create_note(const Text& notebook_path, const OptText& title) {
  QUORIN_TRY(ensure_library());
  std::string wanted = name_or_default(title, "未命名笔记");
  QUORIN_TRY(validate_name(wanted));
  QUORIN_ASSIGN(fs::path notebook, resolve_library_path(notebook_path));
  QUORIN_TRY(create_folder_chain(notebook));
  QUORIN_TRY(ensure_notebook_meta(notebook));

  std::string name = unique_child_name(notebook, wanted);
  fs::path folder = notebook / name;
  QUORIN_TRY(create_new_folder(folder));
  // The heading carries the chosen name, numbered suffix included.
  QUORIN_TRY(write_atomic_new(folder / (name + ".md"), "# " + name + "\n"));
  QUORIN_TRY(ensure_note_dir(folder));

  OrderFile order = read_order_file(notebook);
  move_to_order_end(order.notes, name);
  QUORIN_TRY(write_order_file(notebook, order));
  return Json(notebook_path + "/" + name);
}

Result<Json> create_notebook(const OptText& preferred_name, const OptText& parent_path) {
  QUORIN_TRY(ensure_library());
  std::string wanted = name_or_default(preferred_name, "新建笔记本");
  QUORIN_TRY(validate_name(wanted));
  bool top_level = !parent_path || parent_path->empty();
  QUORIN_ASSIGN(fs::path parent, top_level ? library_root() : resolve_library_path(*parent_path));
  QUORIN_TRY(create_folder_chain(parent));

  std::string name = unique_child_name(parent, wanted);
  fs::path folder = parent / name;
  QUORIN_TRY(create_folder_chain(folder));
  QUORIN_TRY(write_notebook_meta(folder, NotebookMeta{}));

  OrderFile order = read_order_file(parent);
  move_to_order_end(order.notebooks, name);
  QUORIN_TRY(write_order_file(parent, order));
  return Json(top_level ? name : *parent_path + "/" + name);
}

}  // namespace quorin::commands
