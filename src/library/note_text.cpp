#include "library/note_text.h"

#include <algorithm>
#include <optional>

#include "library/files.h"
#include "library/library_commands.h"
#include "library/paths.h"
#include "library/side_files.h"
#include "library/text.h"
#include "library/times.h"

namespace quorin {
namespace {

struct NoteFiles {
  fs::path folder;
  fs::path markdown;
};

Result<NoteFiles> locate_note(std::string_view path) {
  QUORIN_ASSIGN(fs::path folder, resolve_library_path(path));
  QUORIN_TRY(ensure_note_dir(folder));
  // The folder is resolved and checked already: its Markdown file is named like it.
  fs::path markdown = note_markdown_file(folder);
  return NoteFiles{std::move(folder), std::move(markdown)};
}

bool within_window(const fs::path& snapshot, TimePoint now) {
  auto stamp = file_modified_time(snapshot);
  if (!stamp) return false;  // unreadable: treated as old
  return *stamp <= now && now < *stamp + kSnapshotWindow;
}

// Where the replaced text goes as a snapshot, and the snapshots kept beside it.
struct SnapshotPlan {
  fs::path file;
  std::vector<SnapshotEntry> kept;  // by name, the new one included
};

// The snapshot a save makes, or none: inside the window the newest snapshot already holds the
// text from before this burst of saves.
Result<std::optional<SnapshotPlan>> plan_snapshot(const fs::path& folder, SnapshotPolicy policy) {
  fs::path versions = folder / "versions";
  QUORIN_TRY(refuse_link_on_the_way(versions));  // neither the snapshot nor the pruning may land outside
  std::error_code ec;
  if (!fs::is_directory(versions, ec) && !fs::create_directory(versions, ec) && ec) return AppError::io(ec);

  TimePoint now = TimePoint::now();
  QUORIN_ASSIGN(std::vector<SnapshotEntry> kept, list_snapshots(versions));
  if (policy == SnapshotPolicy::Coalesce && !kept.empty() && within_window(kept.back().path, now))
    return std::optional<SnapshotPlan>();

  std::string name = "v-" + format_local_time(now, "%Y%m%d-%H%M%S-%3f") + ".md";
  // The folder will hold what was listed plus the new snapshot (the storage lock keeps other
  // writers out), so it is not listed again for the pruning.
  SnapshotEntry added{versions / name, name};
  auto at = std::lower_bound(kept.begin(), kept.end(), added,
                             [](const SnapshotEntry& a, const SnapshotEntry& b) { return a.name < b.name; });
  if (at == kept.end() || at->name != name) kept.insert(at, added);
  return std::optional<SnapshotPlan>(SnapshotPlan{std::move(added.path), std::move(kept)});
}

void prune_snapshots(const SnapshotPlan& plan) {
  for (size_t i = 0; i + kMaxSnapshots < plan.kept.size(); ++i) {
    std::error_code ignored;  // a snapshot that cannot be deleted still counts as pruned
    fs::remove(plan.kept[i].path, ignored);
  }
}

// Writes the text over the note's file, which held `old_text` (none: there was no file), keeping
// the replaced text as a snapshot when it differs beyond white space at the ends. The snapshot
// is durable before the note's file is replaced; when it cannot be written, the note keeps its
// text.
Status write_over(const NoteFiles& note, const std::optional<std::string>& old_text, std::string_view text,
                  SnapshotPolicy policy) {
  if (old_text && *old_text != text && trim_white_space(*old_text) != trim_white_space(text)) {
    QUORIN_ASSIGN(std::optional<SnapshotPlan> snapshot, plan_snapshot(note.folder, policy));
    if (snapshot) {
      QUORIN_TRY(write_atomic_in_order(snapshot->file, *old_text, note.markdown, text));
      prune_snapshots(*snapshot);
      return {};
    }
  }
  return write_atomic(note.markdown, text);
}

}  // namespace

bool is_snapshot_name(std::string_view name) {
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return false;
  std::string_view extension = name.substr(dot + 1);
  return extension.size() == 2 && (extension[0] | 0x20) == 'm' && (extension[1] | 0x20) == 'd';
}

Result<std::vector<SnapshotEntry>> list_snapshots(const fs::path& versions) {
  std::vector<SnapshotEntry> out;
  std::error_code ec;
  fs::directory_iterator it(versions, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (is_snapshot_name(name)) out.push_back({it->path(), std::move(name)});
  }
  if (ec) return AppError::io(ec);
  std::sort(out.begin(), out.end(), [](const SnapshotEntry& a, const SnapshotEntry& b) { return a.name < b.name; });
  return out;
}

Result<std::string> read_note_content(std::string_view path) {
  QUORIN_ASSIGN(NoteFiles note, locate_note(path));
  return read_text_file(note.markdown);
}

Status save_note_with_snapshot(std::string_view path, std::string_view text, SnapshotPolicy policy) {
  QUORIN_ASSIGN(NoteFiles note, locate_note(path));
  std::optional<std::string> old_text;
  std::error_code ec;
  static_cast<void>(fs::status(note.markdown, ec));  // a missing file gets no snapshot
  if (!ec) {
    QUORIN_ASSIGN(old_text, read_text_file(note.markdown));
  }
  return write_over(note, old_text, text, policy);
}

namespace commands {

Result<Json> read_note(const Text& path) {
  QUORIN_ASSIGN(std::string text, read_note_content(path));
  return Json(std::move(text));
}

// The comparison and the snapshot use the one text read.
Result<Json> write_note(const Text& path, const Text& content, const Text& expected_content) {
  QUORIN_ASSIGN(NoteFiles note, locate_note(path));
  QUORIN_ASSIGN(std::string current, read_text_file(note.markdown));
  if (current == content) return Json(nullptr);  // before the conflict test: a stale page still succeeds
  if (current != expected_content) return AppError::message(std::string(kSaveConflict));
  QUORIN_TRY(write_over(note, current, content, SnapshotPolicy::Coalesce));
  return Json(nullptr);
}

}  // namespace commands
}  // namespace quorin
