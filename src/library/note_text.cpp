#include "library/note_text.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <optional>

#include "library/files.h"
#include "library/library_commands.h"
#include "library/paths.h"
#include "library/side_files.h"
#include "library/text.h"
#include "library/times.h"

namespace quorin {
namespace {

// A note held open for one command: every name is looked up from its folder's descriptor.
struct NoteFiles {
  fs::path folder;
  platform::Folder dir;
  std::string markdown;  // the Markdown file's name
  NoteFolderParts parts;

  FileIn markdown_file() const { return {dir, markdown, !parts.markdown_is_link}; }
  Result<std::string> read() const { return read_text_file(dir, markdown, parts.markdown_size); }
};

// `for_saving`: the "versions" folder is held open too.
Result<NoteFiles> locate_note(std::string_view path, bool for_saving) {
  QUORIN_ASSIGN(OpenedFolder opened, open_library_folder(path));
  if (!opened.folder) return AppError::message(std::string(kNoteMissing));
  QUORIN_ASSIGN(NoteFolderParts parts, ensure_note_dir(*opened.folder, opened.path, for_saving));
  // The folder is resolved and checked already: its Markdown file is named like it.
  std::string markdown = opened.path.filename().string() + ".md";
  return NoteFiles{std::move(opened.path), std::move(*opened.folder), std::move(markdown),
                   std::move(parts)};
}

std::vector<std::string> sorted_snapshot_names(const platform::Folder& versions, Status& listed) {
  std::vector<std::string> names;
  listed = versions.list([&](std::string_view name, platform::EntryKind) {
    if (is_snapshot_name(name)) names.emplace_back(name);
  });
  std::sort(names.begin(), names.end());
  return names;
}

// The snapshot names of each "versions" folder as last listed in this run, used again while the
// folder itself shows no change since (its identity, size and times as they were before the
// listing), so a burst of saves looks the folder up instead of listing it. Any entry added,
// removed or renamed, by this program or another, changes the folder's times.
class SnapshotListings {
 public:
  Result<std::vector<std::string>> names(const platform::Folder& versions) {
    std::optional<platform::ItemInfo> before = versions.info();
    if (before) {
      std::lock_guard<std::mutex> lock(mutex_);
      auto it = listed_.find(key(*before));
      if (it != listed_.end() && it->second.folder == *before) return it->second.names;
    }
    TimePoint listed_at = TimePoint::now();
    Status listed;
    std::vector<std::string> names = sorted_snapshot_names(versions, listed);
    if (!listed.ok()) return std::move(listed).error();
    if (!before) return names;
    std::lock_guard<std::mutex> lock(mutex_);
    // A change made within the file system's clock step after the listing could leave the
    // folder's times as they were: such a listing is not kept.
    if (TimePoint(before->changed.seconds, before->changed.nanos) + kClockStep < listed_at) {
      if (listed_.size() >= kMaxFolders) listed_.clear();
      listed_[key(*before)] = Listing{*before, names};
    } else {
      listed_.erase(key(*before));
    }
    return names;
  }

 private:
  static constexpr std::chrono::milliseconds kClockStep{50};
  static constexpr size_t kMaxFolders = 256;
  struct Listing {
    platform::ItemInfo folder;
    std::vector<std::string> names;
  };
  static std::pair<unsigned long long, unsigned long long> key(const platform::ItemInfo& info) {
    return {info.id.device, info.id.inode};
  }
  std::mutex mutex_;
  std::map<std::pair<unsigned long long, unsigned long long>, Listing> listed_;
};

SnapshotListings& snapshot_listings() {
  static SnapshotListings* listings = new SnapshotListings();  // lives until exit
  return *listings;
}

bool within_window(const platform::Folder& versions, const std::string& snapshot, TimePoint now) {
  auto info = versions.info(snapshot, true);
  if (!info) return false;  // unreadable: treated as old
  TimePoint stamp(info->modified.seconds, info->modified.nanos);
  return stamp <= now && now < stamp + kSnapshotWindow;
}

// Where the replaced text goes as a snapshot, and the snapshots kept beside it.
struct SnapshotPlan {
  platform::Folder versions;
  std::string file;
  std::vector<std::string> kept;  // by name, the new one included
};

// The snapshot a save makes, or none: inside the window the newest snapshot already holds the
// text from before this burst of saves.
Result<std::optional<SnapshotPlan>> plan_snapshot(NoteFiles& note, SnapshotPolicy policy) {
  // Neither the snapshot nor the pruning may land outside: the folder was opened refusing a link.
  if (!note.parts.versions) {
    auto info = note.dir.info("versions", false);
    if (info && info->kind == platform::EntryKind::Link)
      return AppError::message(std::string(kPathThroughLink));
    return AppError::message(std::string(kNoteMissing));  // not a folder
  }
  platform::Folder versions = std::move(*note.parts.versions);
  note.parts.versions.reset();

  TimePoint now = TimePoint::now();
  QUORIN_ASSIGN(std::vector<std::string> kept, snapshot_listings().names(versions));
  if (policy == SnapshotPolicy::Coalesce && !kept.empty() &&
      within_window(versions, kept.back(), now))
    return std::optional<SnapshotPlan>();

  std::string name = "v-" + format_local_time(now, "%Y%m%d-%H%M%S-%3f") + ".md";
  // The folder will hold what was listed plus the new snapshot (the storage lock keeps other
  // writers out), so it is not listed again for the pruning.
  auto at = std::lower_bound(kept.begin(), kept.end(), name);
  if (at == kept.end() || *at != name) kept.insert(at, name);
  return std::optional<SnapshotPlan>(
      SnapshotPlan{std::move(versions), std::move(name), std::move(kept)});
}

void prune_snapshots(const SnapshotPlan& plan) {
  // The smallest names go first, but never the snapshot just written: its name sorts first when
  // the clock now reads earlier than when the others were named (set back, or a time zone further
  // west), and it holds the text this save replaced. A snapshot that cannot be deleted still
  // counts as pruned.
  size_t over = plan.kept.size() > kMaxSnapshots ? plan.kept.size() - kMaxSnapshots : 0;
  for (auto name = plan.kept.begin(); over > 0 && name != plan.kept.end(); ++name) {
    if (*name == plan.file) continue;
    plan.versions.remove_file(*name);
    --over;
  }
}

// Writes the text over the note's file, which held `old_text` (none: there was no file), keeping
// the replaced text as a snapshot when it differs beyond white space at the ends. The snapshot
// is durable before the note's file is replaced; when it cannot be written, the note keeps its
// text.
// `checked`: the file is replaced only while it still holds `old_text`; a change another program
// makes after it was read fails the write with the save conflict (kSaveConflict).
Status write_over(NoteFiles& note, const std::optional<std::string>& old_text,
                  std::string_view text, SnapshotPolicy policy, bool checked = false) {
  if (old_text && *old_text != text && trimmed_view(*old_text) != trimmed_view(text)) {
    QUORIN_ASSIGN(std::optional<SnapshotPlan> snapshot, plan_snapshot(note, policy));
    if (snapshot) {
      const FileIn snapshot_file{snapshot->versions, snapshot->file};
      if (checked)
        QUORIN_TRY(write_atomic_in_order_if_unchanged(
            snapshot_file, *old_text, note.markdown_file(), text, *old_text, kSaveConflict));
      else
        QUORIN_TRY(write_atomic_in_order(snapshot_file, *old_text, note.markdown_file(), text));
      prune_snapshots(*snapshot);
      return {};
    }
  }
  if (checked && old_text)
    return write_atomic_if_unchanged(note.markdown_file(), text, *old_text, kSaveConflict);
  return write_atomic(note.markdown_file(), text);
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
  std::sort(out.begin(), out.end(),
            [](const SnapshotEntry& a, const SnapshotEntry& b) { return a.name < b.name; });
  return out;
}

Result<std::string> read_note_content(std::string_view path) {
  QUORIN_ASSIGN(NoteFiles note, locate_note(path, false));
  return note.read();
}

Status save_note_with_snapshot(std::string_view path, std::string_view text,
                               SnapshotPolicy policy) {
  QUORIN_ASSIGN(NoteFiles note, locate_note(path, true));
  std::optional<std::string> old_text;
  if (note.dir.info(note.markdown, true)) {  // a missing file gets no snapshot
    QUORIN_ASSIGN(old_text, note.read());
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
  QUORIN_ASSIGN(NoteFiles note, locate_note(path, true));
  QUORIN_ASSIGN(std::string current, note.read());
  if (current == content)
    return Json(nullptr);  // before the conflict test: a stale page still succeeds
  if (current != expected_content) return AppError::message(std::string(kSaveConflict));
  QUORIN_TRY(write_over(note, current, content, SnapshotPolicy::Coalesce, true));
  return Json(nullptr);
}

}  // namespace commands
}  // namespace quorin
