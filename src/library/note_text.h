#pragma once
// A note's Markdown text and its version snapshots. The text is read and written byte for byte.
// Every save that really changes the text first keeps the replaced text in the note's "versions"
// folder: at most one snapshot per 90 seconds (a burst of autosaves keeps the text as it stood
// before the burst) and at most 40 snapshots. Callers hold the storage lock; nothing is cached.

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_error.h"

namespace quorin {

namespace fs = std::filesystem;

inline constexpr std::string_view kSaveConflict =
    "CONFLICT: 笔记已被其他窗口或软件修改，原文件未覆盖";
inline constexpr std::chrono::seconds kSnapshotWindow{90};
inline constexpr size_t kMaxSnapshots = 40;

// Resolves the path, checks (and completes) the note folder, and reads its text.
Result<std::string> read_note_content(std::string_view path);

enum class SnapshotPolicy {
  Coalesce,  // no new snapshot while the newest is younger than the window (saves, autosaves)
  Always,  // a snapshot whenever the text changes (a restore, which the user asked for)
};

// Writes new text, keeping the replaced text as a snapshot when it differs beyond white space
// at the ends. When the snapshot cannot be written, the note keeps its text.
Status save_note_with_snapshot(std::string_view path, std::string_view text,
                               SnapshotPolicy policy = SnapshotPolicy::Coalesce);

// Whether a "versions" entry is a snapshot: its extension is "md" in any letter case.
bool is_snapshot_name(std::string_view name);

struct SnapshotEntry {
  fs::path path;
  std::string name;  // raw bytes; snapshots sort by them
};

// The snapshots of a "versions" folder, oldest (smallest name) first.
Result<std::vector<SnapshotEntry>> list_snapshots(const fs::path& versions);

}  // namespace quorin
