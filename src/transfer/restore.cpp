#include "transfer/restore.h"

#include <chrono>
#include <cstring>
#include <functional>
#include <filesystem>
#include <unordered_set>
#include <vector>

#include "core/json.h"
#include "core/uuid.h"
#include "library/base64.h"
#include "library/files.h"
#include "library/folders.h"
#include "library/names.h"
#include "library/paths.h"
#include "library/staged_moves.h"
#include "library/text.h"
#include "library/times.h"
#include "library/trash.h"
#include "platform/platform.h"
#include "transfer/backup.h"
#include "transfer/targets.h"

namespace quorin {
namespace {

// The backup holds names that differ only in letter case (made on a file system that tells them
// apart), and the data folder's file system does not: the backup itself is sound.
constexpr std::string_view kNamesDifferOnlyInCase =
    "恢复位置的文件系统不区分大小写，无法同时保存备份中仅大小写不同的名称";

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

// Reads a backup laid out exactly as create_backup writes it, one entry at a time through a
// buffer that is refilled from the file, so neither the file nor its Base64 text is held whole:
// {"format":"…","version":1,"entries":[{"path":"…","data":"…","sha256":"…"} or
// {"path":"…","data":null,"sha256":null}, …]}. A mismatch at any byte (escapes, white space,
// another key order) or a failed read sends the file to the general JSON reader, which reports
// what is wrong. Only valid JSON passes, once the staging has decoded every data string as
// strict Base64.
class FixedLayoutReader {
 public:
  enum class Next { Entry, End, Mismatch };

  explicit FixedLayoutReader(platform::ExistingFile& file) : file_(file), buffer_(kChunk, '\0') {}

  bool start() {
    if (!take(R"({"format":"QuorinNoteEditor","version":1,"entries":[)")) return false;
    consume();
    return true;
  }

  // The views of `entry` stay valid until the next call.
  Next next(BackupEntry& entry) {
    consume();
    if (take("]}")) {
      consume();
      return have(1) || failed_ ? Next::Mismatch : Next::End;  // nothing may follow
    }
    if (!first_ && !take(",")) return Next::Mismatch;
    size_t path_at = 0, path_size = 0, data_at = 0, data_size = 0, digest_at = 0, digest_size = 0;
    if (!take(R"({"path":")") || !until_quote(path_at, path_size)) return Next::Mismatch;
    bool folder = take(R"(,"data":null,"sha256":null})");
    if (!folder && (!take(R"(,"data":")") || !until_quote(data_at, data_size) ||
                    !take(R"(,"sha256":")") || !until_quote(digest_at, digest_size) || !take("}")))
      return Next::Mismatch;
    // Views are made only now: a refill may have moved the entry within the buffer.
    const char* base = buffer_.data() + begin_;
    entry.path = std::string_view(base + path_at, path_size);
    for (char c : entry.path)
      if (c == '\\' || static_cast<unsigned char>(c) < 0x20) return Next::Mismatch;
    if (!is_valid_utf8(entry.path)) return Next::Mismatch;
    entry.data.reset();
    entry.sha256.reset();
    if (!folder) {
      entry.data = std::string_view(base + data_at, data_size);
      entry.sha256 = std::string_view(base + digest_at, digest_size);
    }
    first_ = false;
    return Next::Entry;
  }

 private:
  static constexpr size_t kChunk = 1 << 20;

  // Drops what the last entry read; the cursor restarts at the buffer's unread bytes.
  void consume() {
    begin_ += cursor_;
    cursor_ = 0;
  }

  // Reads more after the unread bytes, moving them to the front or growing the buffer first.
  bool refill() {
    if (eof_ || failed_) return false;
    if (begin_ > 0) {
      std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
      end_ -= begin_;
      begin_ = 0;
    }
    if (end_ == buffer_.size()) buffer_.resize(buffer_.size() * 2);
    auto n = file_.read_some(buffer_.data() + end_, buffer_.size() - end_);
    failed_ = !n.ok();
    eof_ = failed_ || *n == 0;
    if (eof_) return false;
    end_ += *n;
    return true;
  }

  // At least `count` unread bytes after the cursor.
  bool have(size_t count) {
    while (end_ - begin_ - cursor_ < count)
      if (!refill()) return false;
    return true;
  }

  bool take(std::string_view expected) {
    if (!have(expected.size()) ||
        std::string_view(buffer_.data() + begin_ + cursor_, expected.size()) != expected)
      return false;
    cursor_ += expected.size();
    return true;
  }

  // The rest of a string up to its closing quote, which is consumed; offsets from the entry's
  // start.
  bool until_quote(size_t& at, size_t& size) {
    at = cursor_;
    for (size_t searched = cursor_;;) {
      const char* from = buffer_.data() + begin_ + searched;
      const void* quote = std::memchr(from, '"', end_ - begin_ - searched);
      if (quote) {
        size =
            static_cast<size_t>(static_cast<const char*>(quote) - (buffer_.data() + begin_)) - at;
        cursor_ = at + size + 1;
        return true;
      }
      searched = end_ - begin_;
      if (!refill()) return false;
    }
  }

  platform::ExistingFile& file_;
  std::string buffer_;
  size_t begin_ = 0, end_ = 0,
         cursor_ = 0;  // unread bytes [begin_, end_), the entry read up to begin_ + cursor_
  bool first_ = true, eof_ = false, failed_ = false;
};

AppError type_error(const JsonDocument& doc, const Json& found, const std::string& expected) {
  return doc.error_at(found,
                      "invalid type: " + describe_json_value(found) + ", expected " + expected);
}

// A record given as an object (keys in any order, others ignored) or as an array in key order.
Result<std::vector<const Json*>> record_fields(
    const JsonDocument& doc, const Json& value, const char* name,
    std::initializer_list<std::pair<const char*, bool>> keys) {
  std::vector<const Json*> fields;
  if (value.is_array()) {
    if (value.size() != keys.size())
      return doc.error_at_end(value, "invalid length " + std::to_string(value.size()) +
                                         ", expected " + name + " with " +
                                         std::to_string(keys.size()) + " elements");
    for (const auto& element : value) fields.push_back(&element);
    return fields;
  }
  if (!value.is_object()) return type_error(doc, value, name);
  for (const auto& [key, required] : keys) {
    auto it = value.find(key);
    if (it == value.end()) {
      if (required) return doc.error_at_end(value, std::string("missing field `") + key + "`");
      fields.push_back(nullptr);
    } else {
      fields.push_back(&*it);
    }
  }
  return fields;
}

Result<std::optional<std::string_view>> optional_string_field(const JsonDocument& doc,
                                                              const Json* value) {
  if (!value || value->is_null()) return std::optional<std::string_view>();
  if (!value->is_string()) return type_error(doc, *value, "a string");
  return std::optional<std::string_view>(string_view_of(*value));
}

// Views into the document, which must outlive the result.
Result<ParsedBackup> parse_backup(const JsonDocument& doc) {
  const Json& root = doc.root();
  QUORIN_ASSIGN(auto fields,
                record_fields(doc, root, "struct Backup",
                              {{"format", true}, {"version", true}, {"entries", true}}));
  ParsedBackup backup;
  if (!fields[0]->is_string()) return type_error(doc, *fields[0], "a string");
  backup.format = fields[0]->get<std::string>();
  const Json& version = *fields[1];
  if (version.is_number_unsigned() && version.get<uint64_t>() <= 4294967295u)
    backup.version = version.get<uint64_t>();
  else if (version.is_number_integer() || version.is_number_unsigned())
    return doc.error_at(version,
                        "invalid value: " + describe_json_value(version) + ", expected u32");
  else
    return type_error(doc, version, "u32");
  if (!fields[2]->is_array()) return type_error(doc, *fields[2], "a sequence");
  for (const Json& item : *fields[2]) {
    QUORIN_ASSIGN(auto entry_fields,
                  record_fields(doc, item, "struct Entry",
                                {{"path", true}, {"data", false}, {"sha256", false}}));
    if (!entry_fields[0]->is_string()) return type_error(doc, *entry_fields[0], "a string");
    BackupEntry entry;
    entry.path = string_view_of(*entry_fields[0]);
    QUORIN_ASSIGN(entry.data, optional_string_field(doc, entry_fields[1]));
    QUORIN_ASSIGN(entry.sha256, optional_string_field(doc, entry_fields[2]));
    backup.entries.push_back(std::move(entry));
  }
  return backup;
}

// Writes the entries of one backup into the staging folder, one at a time, as they are read.
class Stager {
 public:
  explicit Stager(fs::path staging) : staging_(std::move(staging)) {}

  Status add(const BackupEntry& entry) {
    QUORIN_TRY(validate_relative_path(entry.path));
    std::string_view root = entry.path.substr(0, entry.path.find('/'));
    if ((root != kLibraryFolderName && root != kTrashFolderName) ||
        !seen_.emplace(entry.path).second)
      return AppError::message("备份路径无效或重复");
    if (entry.path.starts_with("Notebooks/") && entry.path.ends_with(".note.json")) ++notes_;
    fs::path target = staging_ / std::string(entry.path);
    std::error_code ec;
    if (!entry.data) {
      fs::create_directories(target, ec);
      if (ec) return AppError::io(ec);
      return {};
    }
    // Whatever the file system holds there already: a folder an earlier entry made, or, where
    // letter case does not tell names apart, a file whose path differs only in case.
    if (exists_through_links(target)) {
      // No item bears the exact name: the file system found one whose name differs in case only.
      bool exact = false;
      (void)platform::list_folder(target.parent_path(),
                                  [&](std::string_view name, platform::EntryKind) {
                                    exact = exact || name == target.filename().native();
                                  });
      if (!exact) return AppError::message(std::string(kNamesDifferOnlyInCase));
      return AppError::message("备份中的文件路径冲突");
    }
    std::string_view text = *entry.data;
    if (encoded_total_ + text.size() > kBackupMaxFileBytes)
      return AppError::message("备份超过大小限制");
    if (!base64_decode_strict_into(text, bytes_)) return AppError::message("备份数据损坏");
    if (decoded_total_ + bytes_.size() > kMaxOperationBytes)
      return AppError::message("备份超过 256 MB 限制");
    if (!entry.sha256 || *entry.sha256 != sha256_hex(bytes_))
      return AppError::message("备份校验失败，数据未恢复");
    encoded_total_ += text.size();
    decoded_total_ += bytes_.size();
    fs::create_directories(target.parent_path(), ec);
    if (ec) return AppError::io(ec);
    // The staging is ours alone and a path comes once: a plain new file, flushed with the rest.
    return write_staged_file(target, bytes_);
  }

  Status finish() const {
    std::error_code ec;
    if (!fs::is_directory(staging_ / kLibraryFolderName, ec) ||
        !fs::is_directory(staging_ / kTrashFolderName, ec))
      return AppError::message("备份缺少笔记库或回收站");
    return {};
  }

  uint64_t note_count() const { return notes_; }

 private:
  fs::path staging_;
  std::unordered_set<std::string> seen_;
  uint64_t encoded_total_ = 0, decoded_total_ = 0, notes_ = 0;
  std::string bytes_;  // one buffer for every file: decoded straight into it
};

// Rewrites a staged trash entry's record for its new id and place; returns the new id.
Result<std::string> prepare_trash_entry(const fs::path& entry, const std::string& notebook_name) {
  QUORIN_ASSIGN(std::string bytes, read_file_bytes(entry / kTrashRecord));
  QUORIN_ASSIGN(TrashMeta meta, deserialize_trash_meta(bytes));
  QUORIN_TRY(validate_relative_path(meta.original_path));
  std::error_code ec;
  if (!fs::is_directory(fs::symlink_status(entry / kTrashPayload, ec)) ||
      (meta.kind != "note" && meta.kind != "notebook"))
    return AppError::message("回收站备份损坏");
  std::string id = new_uuid_v4();
  Json record = Json::object();
  record["id"] = id;
  record["kind"] = meta.kind;
  record["originalPath"] = notebook_name + "/" + meta.original_path;
  record["title"] = meta.title;
  record["trashedAt"] = format_rfc3339_utc(meta.trashed_at, true);
  record["createdAt"] =
      meta.created_at ? Json(format_rfc3339_utc(*meta.created_at, true)) : Json(nullptr);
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

// Stages the entries that `feed` hands to the stager and moves them into the library. A failure
// of `feed` itself is `retry`: the fixed-layout reader leaves it to the general reader to report,
// since that reader checks the whole document before staging anything.
Result<Json> restore_entries(const std::function<Status(Stager&, bool& retry)>& feed, bool& retry) {
  retry = false;
  QUORIN_ASSIGN(TemporaryPath staging, create_staging_dir());
  Stager stager(staging.path());
  QUORIN_TRY(feed(stager, retry));
  QUORIN_TRY(stager.finish());

  std::string base = "恢复 " + format_local_time(TimePoint::now(), "%Y%m%d-%H%M%S");
  QUORIN_ASSIGN(std::string name, unique_notebook_name(base));
  fs::path staged_library = staging.path() / kLibraryFolderName;
  QUORIN_TRY(write_fixed_notebook_meta(staged_library / ".notebook.json"));

  QUORIN_ASSIGN(fs::path live_trash,
                checked_trash_root());  // new ids are fresh UUIDs: trash_entry_path holds
  std::vector<std::pair<fs::path, fs::path>> moves;
  std::vector<fs::path> staged_entries;
  std::error_code ec;
  for (fs::directory_iterator it(staging.path() / kTrashFolderName, ec), end; it != end;
       it.increment(ec)) {
    if (ec) break;
    staged_entries.push_back(it->path());
  }
  if (ec) return AppError::io(ec);
  for (const fs::path& entry : staged_entries) {
    QUORIN_ASSIGN(std::string id, prepare_trash_entry(entry, name));
    moves.emplace_back(entry, live_trash / id);
  }

  QUORIN_ASSIGN(fs::path live_notebook, resolve_library_path(name));
  moves.insert(moves.begin(), {staged_library, live_notebook});
  QUORIN_ASSIGN(StagedMoves recorded, StagedMoves::record(staging.path(), moves));
  moves.erase(moves.begin());
  QUORIN_TRY(platform::sync_filesystem(staging.path()));
  QUORIN_TRY(platform::rename_no_replace(staged_library, live_notebook));
  for (size_t i = 0; i < moves.size(); ++i) {
    auto moved = platform::rename_no_replace(moves[i].first, moves[i].second);
    if (!moved.ok()) {
      for (size_t j = 0; j < i; ++j) remove_tree(moves[j].second);
      remove_tree(live_notebook);
      return std::move(moved).error();
    }
  }
  // Done: a later start must not take it back. Should the list stay, nothing is lost yet, but
  // the answer would not hold.
  if (auto finished = recorded.finish(); !finished.ok()) {
    for (const auto& move : moves) remove_tree(move.second);
    remove_tree(live_notebook);
    return std::move(finished).error();
  }
  Json result = Json::object();
  result["path"] = name;
  result["noteCount"] = stager.note_count();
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

  // Our own backups are read and staged entry by entry: no document, no copy of the file.
  {
    QUORIN_ASSIGN(platform::ExistingFile opened, platform::ExistingFile::open_read(file));
    FixedLayoutReader reader(opened);
    bool retry = false;
    auto restored = restore_entries(
        [&](Stager& stager, bool& fallback) -> Status {
          fallback = true;  // any failure here: the general reader tells what is wrong
          if (!reader.start()) return AppError::message("");
          BackupEntry entry;
          for (size_t count = 0;;) {
            auto next = reader.next(entry);
            if (next == FixedLayoutReader::Next::End) break;
            if (next == FixedLayoutReader::Next::Mismatch || ++count > kBackupMaxEntries)
              return AppError::message("");
            QUORIN_TRY(stager.add(entry));
          }
          fallback = false;
          return {};
        },
        retry);
    if (!retry) return restored;
  }

  QUORIN_ASSIGN(std::string bytes, read_file_bytes(file));
  QUORIN_ASSIGN(JsonDocument doc, parse_json_document(bytes));
  bytes.clear();
  bytes.shrink_to_fit();
  QUORIN_ASSIGN(ParsedBackup backup, parse_backup(doc));
  if (backup.format != kBackupFormat || backup.version != 1 ||
      backup.entries.size() > kBackupMaxEntries)
    return AppError::message("不支持的备份格式");
  bool retry = false;
  return restore_entries(
      [&](Stager& stager, bool&) -> Status {
        for (const BackupEntry& entry : backup.entries) QUORIN_TRY(stager.add(entry));
        return {};
      },
      retry);
}

}  // namespace quorin
