#include "transfer/restore.h"

#include <chrono>
#include <filesystem>
#include <unordered_set>
#include <vector>

#include "core/json.h"
#include "core/uuid.h"
#include "library/base64.h"
#include "library/files.h"
#include "library/names.h"
#include "library/paths.h"
#include "library/text.h"
#include "library/times.h"
#include "library/trash.h"
#include "platform/platform.h"
#include "transfer/backup.h"
#include "transfer/targets.h"

namespace quorin {
namespace {

namespace fs = std::filesystem;

// Views into the backup's text (or its parsed document, which outlives them).
struct BackupEntry {
  std::string_view path;
  std::optional<std::string_view> data;  // none: a folder
  std::optional<std::string_view> sha256;
};

struct ParsedBackup {
  std::string format;
  uint64_t version = 0;
  std::vector<BackupEntry> entries;
};

std::string_view string_view_of(const Json& value) { return value.get_ref<const std::string&>(); }

// Reads a backup laid out exactly as create_backup writes it, keeping views into the text instead
// of building a document: {"format":"…","version":1,"entries":[{"path":"…","data":"…","sha256":"…"}
// or {"path":"…","data":null,"sha256":null}, …]}. False at the first byte that differs (escapes,
// white space, another key order): such a file goes through the general JSON reader. Only valid
// JSON passes, once the staging has decoded every data string as strict Base64.
bool read_fixed_layout(std::string_view text, ParsedBackup& backup) {
  auto take = [&](std::string_view expected) {
    if (!text.starts_with(expected)) return false;
    text.remove_prefix(expected.size());
    return true;
  };
  // The rest of a string up to its closing quote, which is consumed.
  auto until_quote = [&](std::string_view& out) {
    size_t end = text.find('"');
    if (end == std::string_view::npos) return false;
    out = text.substr(0, end);
    text.remove_prefix(end + 1);
    return true;
  };
  if (!take(R"({"format":"QuorinNoteEditor","version":1,"entries":[)")) return false;
  backup.format = kBackupFormat;
  backup.version = 1;
  for (bool first = true; !take("]}"); first = false) {
    if (!first && !take(",")) return false;
    BackupEntry entry;
    if (!take(R"({"path":")") || !until_quote(entry.path)) return false;
    for (char c : entry.path)
      if (c == '\\' || static_cast<unsigned char>(c) < 0x20) return false;
    if (!is_valid_utf8(entry.path)) return false;
    if (take(R"(,"data":null,"sha256":null})")) {
      backup.entries.push_back(entry);
      continue;
    }
    std::string_view data, digest;
    if (!take(R"(,"data":")") || !until_quote(data) || !take(R"(,"sha256":")") || !until_quote(digest) || !take("}"))
      return false;
    entry.data = data;
    entry.sha256 = digest;
    backup.entries.push_back(entry);
  }
  return text.empty();
}

AppError type_error(const Json& found, const std::string& expected) {
  return AppError::json("invalid type: " + describe_json_value(found) + ", expected " + expected);
}

// A record given as an object (keys in any order, others ignored) or as an array in key order.
Result<std::vector<const Json*>> record_fields(const Json& value, const char* name,
                                                std::initializer_list<std::pair<const char*, bool>> keys) {
  std::vector<const Json*> fields;
  if (value.is_array()) {
    if (value.size() != keys.size())
      return AppError::json("invalid length " + std::to_string(value.size()) + ", expected " + name + " with " +
                            std::to_string(keys.size()) + " elements");
    for (const auto& element : value) fields.push_back(&element);
    return fields;
  }
  if (!value.is_object()) return type_error(value, name);
  for (const auto& [key, required] : keys) {
    auto it = value.find(key);
    if (it == value.end()) {
      if (required) return AppError::json(std::string("missing field `") + key + "`");
      fields.push_back(nullptr);
    } else {
      fields.push_back(&*it);
    }
  }
  return fields;
}

Result<std::optional<std::string_view>> optional_string_field(const Json* value) {
  if (!value || value->is_null()) return std::optional<std::string_view>();
  if (!value->is_string()) return type_error(*value, "a string");
  return std::optional<std::string_view>(string_view_of(*value));
}

Result<ParsedBackup> parse_backup(const Json& root) {
  QUORIN_ASSIGN(auto fields, record_fields(root, "struct Backup", {{"format", true}, {"version", true}, {"entries", true}}));
  ParsedBackup backup;
  if (!fields[0]->is_string()) return type_error(*fields[0], "a string");
  backup.format = fields[0]->get<std::string>();
  const Json& version = *fields[1];
  if (version.is_number_unsigned() && version.get<uint64_t>() <= 4294967295u)
    backup.version = version.get<uint64_t>();
  else if (version.is_number_integer() || version.is_number_unsigned())
    return AppError::json("invalid value: " + describe_json_value(version) + ", expected u32");
  else
    return type_error(version, "u32");
  if (!fields[2]->is_array()) return type_error(*fields[2], "a sequence");
  for (const Json& item : *fields[2]) {
    QUORIN_ASSIGN(auto entry_fields, record_fields(item, "struct Entry", {{"path", true}, {"data", false}, {"sha256", false}}));
    if (!entry_fields[0]->is_string()) return type_error(*entry_fields[0], "a string");
    BackupEntry entry;
    entry.path = string_view_of(*entry_fields[0]);
    QUORIN_ASSIGN(entry.data, optional_string_field(entry_fields[1]));
    QUORIN_ASSIGN(entry.sha256, optional_string_field(entry_fields[2]));
    backup.entries.push_back(std::move(entry));
  }
  return backup;
}

uint64_t count_note_entries(const std::vector<BackupEntry>& entries) {
  uint64_t count = 0;
  for (const auto& entry : entries) {
    if (entry.path.starts_with("Notebooks/") && entry.path.ends_with(".note.json")) ++count;
  }
  return count;
}

Status stage_entries(const fs::path& staging, const std::vector<BackupEntry>& entries) {
  std::unordered_set<std::string_view> seen;
  uint64_t encoded_total = 0, decoded_total = 0;
  std::string bytes;  // one buffer for every file: decoded straight into it
  for (const BackupEntry& entry : entries) {
    QUORIN_TRY(validate_relative_path(entry.path));
    std::string_view root = entry.path.substr(0, entry.path.find('/'));
    if ((root != kLibraryFolderName && root != kTrashFolderName) || !seen.insert(entry.path).second)
      return AppError::message("备份路径无效或重复");
    fs::path target = staging / std::string(entry.path);
    std::error_code ec;
    if (!entry.data) {
      fs::create_directories(target, ec);
      if (ec) return AppError::io(ec);
      continue;
    }
    // Names differing only in letter case would collide on Windows: treat them as one.
    if (child_name_taken(target.parent_path(), target.filename().string()))
      return AppError::message("备份中的文件路径冲突");
    std::string_view text = *entry.data;
    if (encoded_total + text.size() > kBackupMaxFileBytes) return AppError::message("备份超过大小限制");
    if (!base64_decode_strict_into(text, bytes)) return AppError::message("备份数据损坏");
    if (decoded_total + bytes.size() > kMaxOperationBytes) return AppError::message("备份超过 256 MB 限制");
    if (!entry.sha256 || *entry.sha256 != sha256_hex(bytes)) return AppError::message("备份校验失败，数据未恢复");
    encoded_total += text.size();
    decoded_total += bytes.size();
    fs::create_directories(target.parent_path(), ec);
    if (ec) return AppError::io(ec);
    // The staging is ours alone and a path comes once: a plain new file, flushed with the rest.
    QUORIN_TRY(write_staged_file(target, bytes));
  }
  std::error_code ec;
  if (!fs::is_directory(staging / kLibraryFolderName, ec) || !fs::is_directory(staging / kTrashFolderName, ec))
    return AppError::message("备份缺少笔记库或回收站");
  return {};
}

// Rewrites a staged trash entry's record for its new id and place; returns the new id.
Result<std::string> prepare_trash_entry(const fs::path& entry, const std::string& notebook_name) {
  QUORIN_ASSIGN(std::string bytes, read_file_bytes(entry / kTrashRecord));
  QUORIN_ASSIGN(TrashMeta meta, deserialize_trash_meta(bytes));
  QUORIN_TRY(validate_relative_path(meta.original_path));
  std::error_code ec;
  if (!fs::is_directory(fs::symlink_status(entry / kTrashPayload, ec)) || (meta.kind != "note" && meta.kind != "notebook"))
    return AppError::message("回收站备份损坏");
  std::string id = new_uuid_v4();
  Json record = Json::object();
  record["id"] = id;
  record["kind"] = meta.kind;
  record["originalPath"] = notebook_name + "/" + meta.original_path;
  record["title"] = meta.title;
  record["trashedAt"] = format_rfc3339_utc(meta.trashed_at, true);
  record["createdAt"] = meta.created_at ? Json(format_rfc3339_utc(*meta.created_at, true)) : Json(nullptr);
  QUORIN_TRY(write_atomic(entry / kTrashRecord, to_compact_json(record)));
  return id;
}

void remove_tree(const fs::path& path) {
  std::error_code ignored;
  fs::remove_all(path, ignored);
}

}  // namespace

Result<std::string> unique_notebook_name(const std::string& base) {
  QUORIN_ASSIGN(fs::path root, library_root());
  if (!child_name_taken(root, base)) return base;
  for (int n = 2; n <= 9999; ++n) {
    std::string candidate = base + " " + std::to_string(n);
    if (!child_name_taken(root, candidate)) return candidate;
  }
  return AppError::message("无法生成不重复的名称");
}

namespace {

// Stages the entries and moves them into the library. `fast` marks entries read by the
// fixed-layout reader, whose staging failure is left to the general reader to report (`retry`):
// that reader may find an earlier fault in the document, since it checks the whole document first.
Result<Json> restore_entries(const ParsedBackup& backup, bool fast, bool& retry) {
  retry = false;
  QUORIN_ASSIGN(TemporaryPath staging, create_staging_dir());
  if (auto staged = stage_entries(staging.path(), backup.entries); !staged.ok()) {
    retry = fast;
    return std::move(staged).error();
  }

  std::string base = "恢复 " + format_local_time(std::chrono::system_clock::now(), "%Y%m%d-%H%M%S");
  QUORIN_ASSIGN(std::string name, unique_notebook_name(base));
  fs::path staged_library = staging.path() / kLibraryFolderName;
  QUORIN_TRY(write_fixed_notebook_meta(staged_library / ".notebook.json"));

  QUORIN_ASSIGN(fs::path live_trash, checked_trash_root());  // new ids are fresh UUIDs: trash_entry_path holds
  std::vector<std::pair<fs::path, fs::path>> moves;
  std::vector<fs::path> staged_entries;
  std::error_code ec;
  for (fs::directory_iterator it(staging.path() / kTrashFolderName, ec), end; it != end; it.increment(ec)) {
    if (ec) break;
    staged_entries.push_back(it->path());
  }
  if (ec) return AppError::io(ec);
  for (const fs::path& entry : staged_entries) {
    QUORIN_ASSIGN(std::string id, prepare_trash_entry(entry, name));
    moves.emplace_back(entry, live_trash / id);
  }

  QUORIN_TRY(platform::sync_filesystem(staging.path()));
  QUORIN_ASSIGN(fs::path live_notebook, resolve_library_path(name));
  QUORIN_TRY(platform::rename_no_replace(staged_library, live_notebook));
  for (size_t i = 0; i < moves.size(); ++i) {
    auto moved = platform::rename_no_replace(moves[i].first, moves[i].second);
    if (!moved.ok()) {
      for (size_t j = 0; j < i; ++j) remove_tree(moves[j].second);
      remove_tree(live_notebook);
      return std::move(moved).error();
    }
  }
  Json result = Json::object();
  result["path"] = name;
  result["noteCount"] = count_note_entries(backup.entries);
  return result;
}

}  // namespace

Result<Json> restore_backup(const std::string& backup_file) {
  fs::path file{backup_file};
  std::error_code ec;
  fs::file_status status = fs::symlink_status(file, ec);
  if (ec) return AppError::io(ec);
  if (fs::is_symlink(status)) return AppError::message(std::string(kLinkOrSpecialFile));
  if (fs::is_directory(status)) return AppError::message("备份文件无效或过大");
  uintmax_t size = fs::file_size(file, ec);
  if (ec) return AppError::io(ec);
  if (size > kBackupMaxFileBytes) return AppError::message("备份文件无效或过大");
  QUORIN_ASSIGN(std::string bytes, read_file_bytes(file));

  // Our own backups take the fixed-layout reader: no document, no copies of the Base64 text.
  {
    ParsedBackup backup;
    if (read_fixed_layout(bytes, backup) && backup.entries.size() <= kBackupMaxEntries) {
      bool retry = false;
      auto restored = restore_entries(backup, true, retry);
      if (!retry) return restored;
    }
  }

  QUORIN_ASSIGN(Json root, parse_json_strict(bytes));
  bytes.clear();
  bytes.shrink_to_fit();
  QUORIN_ASSIGN(ParsedBackup backup, parse_backup(root));
  if (backup.format != kBackupFormat || backup.version != 1 || backup.entries.size() > kBackupMaxEntries)
    return AppError::message("不支持的备份格式");
  bool retry = false;
  return restore_entries(backup, false, retry);
}

}  // namespace quorin
