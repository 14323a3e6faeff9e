#pragma once
// The notebook tree kept between listings, so that a listing costs what changed since the last
// one instead of a walk of the whole library (the page lists it every few seconds, and a walk of
// 100,000 notes takes seconds). Every answer equals what a fresh walk (scan_notebook_dir) would
// give at that moment:
// - every folder the tree holds is watched for changes (FolderWatcher); the system queues a
//   change while the call that makes it runs, so changes by this program and by others alike are
//   taken before each answer, and only the folders they touch are read again;
// - where no notification reaches (a folder that cannot be watched, a side file or Markdown file
//   reached through a link), the items' times are compared before each answer instead;
// - when the system dropped changes, or any read fails, everything is read afresh, and a failure
//   is answered as the fresh walk answers it.
// Each notebook carries the generation at which it was last read; `changes` answers only the
// notebooks read since a version the caller holds, so a refresh of a large library that did not
// change sends a few bytes, and one that did sends what changed.
// Threads: one caller at a time; the library's callers hold the storage lock.

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/app_error.h"
#include "core/json.h"
#include "library/notebook_tree.h"
#include "platform/platform.h"

namespace quorin {

class ListingCache {
 public:
  // Without notifications every folder is checked by its times, as where they cannot reach.
  explicit ListingCache(bool use_notifications = true);
  ~ListingCache();

  // The answer of list_notebooks for the library root: its compact JSON text (json_text_value).
  Result<Json> listing(const fs::path& root);
  // What changed since the answer whose "version" the caller holds (none: everything), as compact
  // JSON text: {"version", "full", "top", "notebooks"}. "top" is the ids of the top-level
  // notebooks in display order; "notebooks" holds each notebook read since that version (all of
  // them when "full" is true, the caller then drops what it held) with its fields and notes as
  // list_notebooks writes them and "children" as the ids of its child notebooks in display order.
  // A notebook the caller held that no listed parent names any more is gone.
  Result<Json> changes(const fs::path& root, const std::optional<std::string>& since);
  // The tree with names and ids only (TreeDetail::Names), as the search walks it.
  Result<std::vector<NotebookNode>> names_tree(const fs::path& root);

 private:
  struct Record;
  struct Folder;
  struct Note;
  // An item compared by its times before each answer; an empty name is the folder itself.
  struct Polled {
    std::string name;
    std::optional<platform::ItemInfo> info;
    bool recent = false;  // changed just before it was looked at: see look_at
  };

  static Polled look_at(std::string name, const fs::path& item);

  Status bring_up_to_date(const fs::path& root);
  void reset();
  Status visit(Folder& folder, const fs::path& path, std::vector<platform::FileId>& ancestors);
  Status reread(Folder& folder, const fs::path& path, std::vector<platform::FileId>& ancestors,
                bool first);
  Result<std::unique_ptr<Folder>> build_folder(const fs::path& path, Folder* parent,
                                               const std::optional<platform::FileId>& identity,
                                               std::vector<platform::FileId>& ancestors);
  std::unique_ptr<Note> build_note(const fs::path& path, Folder* parent);
  void refresh_note(Note& note, const fs::path& path);
  void watch(Record& record, const fs::path& path);
  void track(Record& record, const fs::path& path,
             std::initializer_list<std::string_view> read_files);
  void poll_too(Record& record, Polled item);
  void forget(Record& record);
  void forget_tree(Folder& folder);
  void mark(Record& record, const platform::FolderWatcher::Change& change);
  void check_polled();
  fs::path path_of(const Record& record) const;
  static void append_notes_json(const Folder& folder, JsonTextOut& out);
  static void append_folder_json(const Folder& folder, JsonTextOut& out);
  static void append_changed(const Folder& folder, std::uint64_t since, bool& first,
                             JsonTextOut& out);

  const bool use_notifications_;
  std::unique_ptr<platform::FolderWatcher> watcher_;
  fs::path root_path_;
  std::unique_ptr<Folder> root_;
  std::unordered_multimap<int, Record*> owners_;  // watch handle -> records it reports for
  // The records with items checked by their times, and those items.
  std::unordered_map<Record*, std::vector<Polled>> polled_;
  // The notes' appearances as their summaries write them, each kept once; one no note has any more
  // stays until the tree is read afresh (a user sets a few).
  std::set<std::string> appearances_;
  bool any_dirty_ = false;
  // The version of what the tree holds: `epoch_` changes whenever it is read afresh, `generation_`
  // with every folder read.
  std::uint64_t epoch_ = 0;
  std::uint64_t generation_ = 0;
  // Room for the next answer of the whole tree, from the last one: built in one block instead of
  // growing by doubling, which at 100,000 notes maps, fills and copies some 60 MB of fresh pages.
  std::size_t whole_answer_bytes_ = 0;
};

// The process's cache; its callers hold the storage lock.
ListingCache& listing_cache();

}  // namespace quorin
