#pragma once
// The trash: one folder per entry below "Trash", named by the entry's id, holding the trashed
// folder as "payload" and its record as "meta.json". The backup and restore use this layout too.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/app_error.h"
#include "library/times.h"

namespace quorin {

namespace fs = std::filesystem;

inline constexpr std::string_view kTrashPayload = "payload";
inline constexpr std::string_view kTrashRecord = "meta.json";

struct TrashMeta {
  std::string id;
  std::string kind;  // "note" or "notebook"
  std::string original_path;
  std::string title;
  TimePoint trashed_at;
  std::optional<TimePoint> created_at;
};

// A trash entry's id as a command may name it: UUID text in any standard form, either case
// (is_uuid_text_any_form); the entries this program makes are named in lower case.
bool is_trash_id(std::string_view id);

// "<data folder>/Trash", refused when it is a link: every entry is written, moved or deleted
// through it.
Result<fs::path> checked_trash_root();

// The entry folder of an id: "<data folder>/Trash/<id>". Only UUID text is accepted, so the
// result never leaves the trash.
Result<fs::path> trash_entry_path(std::string_view id);

// Writes the record of a new entry with `write_record` (write_atomic when null; tests pass a
// failing one), then moves a note or notebook folder into it, so a trashed item never lacks its
// record.
using RecordWriter = Status (*)(const fs::path& target, std::string_view data);
Status move_into_trash(const fs::path& folder, const std::string& original_path,
                       const std::string& kind, RecordWriter write_record = nullptr);

// Pretty JSON, times in UTC with "Z".
std::string serialize_trash_meta(const TrashMeta& meta);

// Any layout; times with any offset, converted to UTC.
Result<TrashMeta> deserialize_trash_meta(std::string_view bytes);

}  // namespace quorin
