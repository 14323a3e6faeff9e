// The six trash commands. An item enters the trash whole, as one folder rename, and a trashed
// item always has its record: when the record cannot be written the item is moved back.

#include <algorithm>
#include <chrono>

#include "library/files.h"
#include "library/folders.h"
#include "library/library_check.h"
#include "library/library_commands.h"
#include "library/names.h"
#include "library/paths.h"
#include "library/side_files.h"
#include "library/trash.h"
#include "platform/platform.h"

namespace quorin::commands {
namespace {

// The folders directly in "Trash" (links followed), in name order.
Result<std::vector<fs::path>> trash_entries() {
  QUORIN_ASSIGN(fs::path trash, checked_trash_root());
  std::vector<fs::path> entries;
  std::error_code ec;
  fs::directory_iterator it(trash, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec))
    if (is_folder(it->path())) entries.push_back(it->path());
  if (ec) return AppError::io(ec);
  std::sort(entries.begin(), entries.end());
  return entries;
}

Json trash_item(const fs::path& entry, const TrashMeta& meta) {
  Json created(nullptr);
  if (meta.created_at) {
    created = format_rfc3339_utc(*meta.created_at);
  } else if (auto born = file_birth_time(entry / std::string(kTrashPayload));
             born && *born <= meta.trashed_at) {
    created = format_rfc3339_utc(*born);
  }
  Json item = Json::object();
  item["id"] = meta.id;
  item["kind"] = meta.kind;
  item["originalPath"] = meta.original_path;
  item["title"] = meta.title;
  item["trashedAt"] = format_rfc3339_utc(meta.trashed_at);
  item["createdAt"] = created;
  return item;
}

}  // namespace

Result<Json> move_note_to_trash(const Text& path) {
  QUORIN_TRY(ensure_library());
  QUORIN_ASSIGN(fs::path folder, resolve_library_path(path));
  if (!exists_through_links(folder)) return AppError::message("笔记不存在：" + quoted_prefix(path));
  if (!is_note_dir(folder)) return AppError::message("不是有效笔记包：" + quoted_prefix(path));
  QUORIN_TRY(move_into_trash(folder, path, "note"));
  return Json(nullptr);
}

Result<Json> move_notebook_to_trash(const Text& path) {
  QUORIN_TRY(ensure_library());
  QUORIN_ASSIGN(fs::path folder, resolve_library_path(path));
  if (!is_folder(folder)) return AppError::message("笔记本不存在：" + quoted_prefix(path));
  QUORIN_TRY(move_into_trash(folder, path, "notebook"));
  return Json(nullptr);
}

Result<Json> list_trash() {
  QUORIN_TRY(ensure_library());
  QUORIN_ASSIGN(std::vector<fs::path> entries, trash_entries());
  std::vector<Json> items;
  for (const fs::path& entry : entries) {
    auto bytes = read_file_bytes(entry / std::string(kTrashRecord));
    if (!bytes.ok()) continue;
    auto meta = deserialize_trash_meta(*bytes);
    if (!meta.ok()) continue;
    items.push_back(trash_item(entry, *meta));
  }
  // All times are UTC in one form, so the greatest text is the newest.
  std::stable_sort(items.begin(), items.end(), [](const Json& a, const Json& b) {
    return a["trashedAt"].get_ref<const std::string&>() >
           b["trashedAt"].get_ref<const std::string&>();
  });
  return Json(items);
}

Result<Json> restore_trash_item(const Text& id) {
  QUORIN_ASSIGN(fs::path entry, trash_entry_path(id));
  // The payload is moved into the library: it must come from the trash itself.
  QUORIN_TRY(refuse_link_on_the_way(entry));
  QUORIN_ASSIGN(std::string bytes, read_file_bytes(entry / std::string(kTrashRecord)));
  QUORIN_ASSIGN(TrashMeta meta, deserialize_trash_meta(bytes));
  QUORIN_ASSIGN(fs::path target, resolve_library_path(meta.original_path));
  // A notebook on the way that has become a note meanwhile would hide the item inside that note.
  QUORIN_TRY(check_outside_notes(target.parent_path()));
  QUORIN_TRY(create_folder_chain(target.parent_path()));
  if (child_name_taken(target.parent_path(), target.filename().string()))
    return AppError::message("目标已存在：" + meta.original_path);
  const fs::path payload = entry / std::string(kTrashPayload);
  QUORIN_TRY(platform::rename_no_replace(payload, target));
  if (auto removed = remove_tree(entry); !removed.ok()) {
    // The entry cannot go (a read-only "Trash"): the item goes back into it with its record, so
    // a failed restore leaves it where it was.
    std::error_code ignored;
    fs::create_directory(entry, ignored);
    if (platform::rename_no_replace(target, payload).ok() &&
        !exists_through_links(entry / std::string(kTrashRecord)))
      static_cast<void>(write_atomic(entry / std::string(kTrashRecord), bytes));
    return std::move(removed).error();
  }
  return Json(nullptr);
}

Result<Json> permanently_delete_trash_item(const Text& id) {
  QUORIN_ASSIGN(fs::path entry, trash_entry_path(id));
  if (exists_through_links(entry)) QUORIN_TRY(remove_tree(entry));
  return Json(nullptr);
}

Result<Json> empty_trash() {
  QUORIN_TRY(ensure_library());
  QUORIN_ASSIGN(std::vector<fs::path> entries, trash_entries());
  for (const fs::path& entry : entries) QUORIN_TRY(remove_tree(entry));
  return Json(nullptr);
}

}  // namespace quorin::commands
