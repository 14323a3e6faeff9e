/*
 * Moves library folders into the trash and converts their records to and from JSON. Each move
 * makes a new entry named by a fresh id, writes the record there and then renames the folder in as
 * the payload; a step that fails after the entry is made removes the entry again. Restoring and
 * listing read the record back through deserialize_trash_meta, which stops at the first field it
 * cannot accept.
 */
#include "library/trash.h"

#include "core/json.h"
#include "core/uuid.h"
#include "library/files.h"
#include "library/folders.h"
#include "library/paths.h"
#include "platform/platform.h"

namespace quorin {
namespace {

constexpr std::string_view kRecordType = "struct TrashMeta";

Result<std::string> text_field(const JsonDocument& doc, const char* key) {
  const Json& record = doc.root();
  auto it = record.find(key);
  // A missing key has no position of its own, so the error points to the end of the record; a
  // value of the wrong type is reported where it stands.
  if (it == record.end())
    return doc.error_at_end(record, std::string("missing field `") + key + "`");
  if (!it->is_string())
    return doc.error_at(*it, "invalid type: " + describe_json_value(*it) + ", expected a string");
  return it->get<std::string>();
}

Result<TimePoint> time_value(const JsonDocument& doc, const Json& value) {
  constexpr std::string_view expected = ", expected a RFC 3339 formatted date and time string";
  if (!value.is_string())
    return doc.error_at(value,
                        "invalid type: " + describe_json_value(value) + std::string(expected));
  auto moment = parse_rfc3339(value.get<std::string>());
  if (!moment)
    return doc.error_at(value,
                        "invalid value: " + describe_json_value(value) + std::string(expected));
  return *moment;
}

}  // namespace

bool is_trash_id(std::string_view id) { return is_uuid_text_any_form(id); }

Result<fs::path> checked_trash_root() {
  QUORIN_ASSIGN(fs::path trash, trash_root());
  QUORIN_TRY(refuse_link_on_the_way(trash));
  return trash;
}

Result<fs::path> trash_entry_path(std::string_view id) {
  // The check comes before the id is joined to the path, so text such as "../x" never becomes part
  // of one.
  if (!is_trash_id(id)) return AppError::message("无效的回收站条目");
  QUORIN_ASSIGN(fs::path trash, checked_trash_root());
  return trash / std::string(id);
}

Status move_into_trash(const fs::path& folder, const std::string& original_path,
                       const std::string& kind, RecordWriter write_record) {
  // Read before the rename, while the folder is still at this path. An unknown birth time does not
  // stop the move; the record then holds null.
  std::optional<TimePoint> created = file_birth_time(folder);
  std::string id = new_uuid_v4();
  QUORIN_ASSIGN(fs::path entry, trash_entry_path(id));
  QUORIN_TRY(create_folder_chain(entry));
  // The record first: a run killed between the two steps leaves the item in the library and an
  // entry without a payload in the trash, never a trashed item without its record, which no
  // listing would show again.
  TrashMeta meta{id,     kind, original_path, path_to_display(folder.filename()), TimePoint::now(),
                 created};
  fs::path record = entry / std::string(kTrashRecord);
  std::string bytes = serialize_trash_meta(meta);
  Status written = write_record ? write_record(record, bytes) : write_atomic(record, bytes);
  std::error_code ignored;
  if (!written.ok()) {
    fs::remove_all(entry, ignored);
    return written;
  }
  fs::path payload = entry / std::string(kTrashPayload);
  // The rename refuses an existing target, and when it fails the folder is still in its old place,
  // so only the new entry has to be cleared.
  if (auto moved = platform::rename_no_replace(folder, payload); !moved.ok()) {
    fs::remove_all(entry, ignored);  // the record only
    return moved;
  }
  return {};
}

std::string serialize_trash_meta(const TrashMeta& meta) {
  Json record = Json::object();
  record["id"] = meta.id;
  record["kind"] = meta.kind;
  record["originalPath"] = meta.original_path;
  record["title"] = meta.title;
  record["trashedAt"] = format_rfc3339_utc(meta.trashed_at, true);
  // The key is written even without a value. For a null, trash_item falls back to the payload's
  // birth time, if that is not later than the time of trashing.
  record["createdAt"] =
      meta.created_at ? Json(format_rfc3339_utc(*meta.created_at, true)) : Json(nullptr);
  return to_pretty_json(record);
}

Result<TrashMeta> deserialize_trash_meta(std::string_view bytes) {
  QUORIN_ASSIGN(JsonDocument doc, parse_json_document(bytes));
  const Json& record = doc.root();
  // Checked first, because the lookups by key below need an object.
  if (!record.is_object())
    return doc.error_at(record, "invalid type: " + describe_json_value(record) + ", expected " +
                                    std::string(kRecordType));
  TrashMeta meta;
  QUORIN_ASSIGN(meta.id, text_field(doc, "id"));
  // Taken as any string; it is not compared with "note" or "notebook" here.
  QUORIN_ASSIGN(meta.kind, text_field(doc, "kind"));
  QUORIN_ASSIGN(meta.original_path, text_field(doc, "originalPath"));
  QUORIN_ASSIGN(meta.title, text_field(doc, "title"));
  auto trashed = record.find("trashedAt");
  if (trashed == record.end()) return doc.error_at_end(record, "missing field `trashedAt`");
  QUORIN_ASSIGN(meta.trashed_at, time_value(doc, *trashed));
  auto created = record.find("createdAt");
  // A missing key and null both mean an unknown creation time, but any other value that is not a
  // valid time fails the whole record, and list_trash then skips that entry.
  if (created != record.end() && !created->is_null()) {
    QUORIN_ASSIGN(meta.created_at, time_value(doc, *created));
  }
  return meta;
}

}  // namespace quorin
