#include "library/listing_cache.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <initializer_list>
#include <random>
#include <string_view>
#include <unordered_map>

#include "library/side_files.h"

namespace quorin {
namespace {

constexpr std::string_view kOrderFile = ".order.json";
constexpr std::string_view kNotebookMetaFile = ".notebook.json";
constexpr std::string_view kNoteMetaFile = ".note.json";

bool same_identity(const std::optional<platform::FileId>& a,
                   const std::optional<platform::FileId>& b) {
  return a && b && *a == *b;
}

bool is_ancestor(const std::vector<platform::FileId>& ancestors,
                 const std::optional<platform::FileId>& identity) {
  return identity && std::find(ancestors.begin(), ancestors.end(), *identity) != ancestors.end();
}

// A time the listing writes, in 16 bytes of a record rather than an optional's 24.
struct PackedTime {
  long long seconds = 0;
  int nanos = -1;  // -1: none

  static PackedTime of(const std::optional<TimePoint>& moment) {
    return moment ? PackedTime{moment->seconds, static_cast<int>(moment->nanos)} : PackedTime{};
  }
  std::optional<TimePoint> value() const {
    if (nanos < 0) return std::nullopt;
    return TimePoint(seconds, nanos);
  }
};

}  // namespace

// An item's times as they are now. File times advance in ticks of the system's coarse clock: a
// second change within the tick of the first leaves the same times, so an item changed less than
// a second before it was looked at is read again next time too, until its times are older.
ListingCache::Polled ListingCache::look_at(std::string name, const fs::path& item) {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const platform::FileTime recent_since{
      std::chrono::duration_cast<std::chrono::seconds>(now).count() - 1, 0};
  auto info = platform::item_info(item, true);
  const bool recent = info && (info->changed >= recent_since || info->modified >= recent_since);
  return {std::move(name), std::move(info), recent};
}

// A folder of the tree as last read. `dirty`: something it lists may have changed since; `gone`:
// the folder it was read from was removed, so a folder now under its name is another one. Its
// items compared by their times, when it has any, are in `polled_`. A library holds one record
// per note, so a record holds only what the listing needs (no per-record table or text).
struct ListingCache::Record {
  std::string raw;  // the folder's name as the file system has it
  std::optional<platform::FileId> identity;
  std::optional<int> watch;
  Folder* parent = nullptr;
  bool is_note = false;
  bool dirty = false;
  bool gone = false;
};

// The library root or a notebook, its lists in display order.
struct ListingCache::Folder : Record {
  std::string id;  // empty for the root
  std::uint64_t read_at = 0;  // the generation of its last read (its notes' included)
  std::string head_json;  // the notebook's members before "notes", without the closing brace
  std::vector<std::unique_ptr<Folder>> children;
  std::vector<std::unique_ptr<Note>> notes;
};

// A note's summary is written out as each answer asks for it: its id, title and notebook follow
// from its place, its appearance is shared with every note that has the same (a library has a
// handful), and its times are packed.
struct ListingCache::Note : Record {
  // In `appearances_`: `"icon":…,"colorHex":…` as note_summary_json writes them.
  const std::string* appearance = nullptr;
  PackedTime created_at;
  PackedTime modified_at;
};

ListingCache::ListingCache(bool use_notifications) : use_notifications_(use_notifications) {
  reset();
}

ListingCache::~ListingCache() = default;

void ListingCache::reset() {
  root_.reset();
  // Versions of an earlier tree never match one of this tree: a process's epochs start at random.
  static std::uint64_t next_epoch = std::random_device()() & 0xffffff;
  epoch_ = ++next_epoch;
  generation_ = 0;
  owners_.clear();
  polled_.clear();
  appearances_.clear();
  any_dirty_ = false;
  // A new watcher drops every watch of the old one at once.
  watcher_ = use_notifications_ ? std::make_unique<platform::FolderWatcher>() : nullptr;
}

fs::path ListingCache::path_of(const Record& record) const {
  std::vector<const std::string*> names;
  for (const Record* at = &record; at->parent; at = at->parent) names.push_back(&at->raw);
  fs::path out = root_path_;
  for (auto it = names.rbegin(); it != names.rend(); ++it) out /= **it;
  return out;
}

void ListingCache::watch(Record& record, const fs::path& path) {
  if (watcher_) record.watch = watcher_->add(path);
  if (record.watch) owners_.emplace(*record.watch, &record);
}

void ListingCache::track(Record& record, const fs::path& path,
                         std::initializer_list<std::string_view> read_files) {
  // Taken before the folder is read, so a change during the read shows as a difference next time.
  std::vector<Polled> polled;
  if (!record.watch) polled.push_back(look_at(std::string(), path));
  for (std::string_view name : read_files) {
    fs::path item = path / name;
    // A change to a link's target reaches no watch of this folder.
    if (!record.watch || platform::is_link(item))
      polled.push_back(look_at(std::string(name), item));
  }
  if (polled.empty())
    polled_.erase(&record);
  else
    polled_[&record] = std::move(polled);
}

void ListingCache::poll_too(Record& record, Polled item) {
  polled_[&record].push_back(std::move(item));
}

void ListingCache::forget(Record& record) {
  if (record.watch) {
    auto [from, to] = owners_.equal_range(*record.watch);
    for (auto it = from; it != to; ++it) {
      if (it->second == &record) {
        owners_.erase(it);
        break;
      }
    }
    // One folder reached by two paths shares its handle: it goes with the last of them.
    if (!owners_.contains(*record.watch)) watcher_->remove(*record.watch);
  }
  polled_.erase(&record);
}

void ListingCache::forget_tree(Folder& folder) {
  for (auto& note : folder.notes) forget(*note);
  for (auto& child : folder.children) forget_tree(*child);
  forget(folder);
}

void ListingCache::mark(Record& record, const platform::FolderWatcher::Change& change) {
  if (change.name.empty()) {
    // The folder itself: removed, moved or changed in its attributes; its place in its parent
    // is looked at again too (a link's target that went, for one, reaches no other watch).
    record.dirty = true;
    if (change.gone) record.gone = true;
    if (record.parent) record.parent->dirty = true;
    any_dirty_ = true;
    return;
  }
  if (change.content_only) {
    // Written files matter only where the listing reads them.
    const bool read = record.is_note
                          ? change.name == record.raw + ".md" || change.name == kNoteMetaFile
                          : change.name == kOrderFile || change.name == kNotebookMetaFile;
    if (!read) return;
  }
  record.dirty = true;
  any_dirty_ = true;
}

void ListingCache::check_polled() {
  for (auto& [record, items] : polled_) {
    const fs::path path = path_of(*record);
    for (const Polled& item : items) {
      if (!item.recent &&
          platform::item_info(item.name.empty() ? path : path / item.name, true) == item.info)
        continue;
      record->dirty = true;
      if (item.name.empty() && record->parent) record->parent->dirty = true;
      any_dirty_ = true;
    }
  }
}

std::unique_ptr<ListingCache::Note> ListingCache::build_note(const fs::path& path, Folder* parent) {
  auto note = std::make_unique<Note>();
  note->is_note = true;
  note->raw = path.filename().string();
  note->parent = parent;
  note->identity = platform::file_id(path);
  watch(*note, path);
  refresh_note(*note, path);
  return note;
}

void ListingCache::refresh_note(Note& note, const fs::path& path) {
  const std::string markdown = note.raw + ".md";
  track(note, path, {markdown, kNoteMetaFile});
  NoteSummary summary = summarize_note(path, note.parent->id, TreeDetail::Full);
  Json appearance = Json::object();
  appearance["icon"] = summary.icon;
  appearance["colorHex"] = serialize_color_hex_field(summary.color_hex);
  std::string text = to_compact_json(appearance);
  note.appearance = &*appearances_.insert(text.substr(1, text.size() - 2)).first;
  note.created_at = PackedTime::of(summary.created_at);
  note.modified_at = PackedTime::of(summary.modified_at);
  note.dirty = false;
}

Result<std::unique_ptr<ListingCache::Folder>> ListingCache::build_folder(
    const fs::path& path, Folder* parent, const std::optional<platform::FileId>& identity,
    std::vector<platform::FileId>& ancestors) {
  auto folder = std::make_unique<Folder>();
  folder->raw = path.filename().string();
  folder->parent = parent;
  folder->identity = identity;
  folder->dirty = true;
  if (identity) ancestors.push_back(*identity);
  Status read = reread(*folder, path, ancestors, /*first=*/true);
  if (identity) ancestors.pop_back();
  if (!read.ok()) {
    forget_tree(*folder);
    return std::move(read).error();
  }
  return folder;
}

Status ListingCache::reread(Folder& folder, const fs::path& path,
                            std::vector<platform::FileId>& ancestors, bool first) {
  const bool is_root = folder.parent == nullptr;
  if (first) watch(folder, path);  // before the read, so that no change after it is missed
  if (is_root)
    track(folder, path, {kOrderFile});
  else
    track(folder, path, {kOrderFile, kNotebookMetaFile});

  QUORIN_ASSIGN(FolderEntries entries, read_folder_entries(path));
  for (const fs::path& link : entries.links)
    poll_too(folder, look_at(link.filename().string(), link));
  for (const fs::path& part : entries.note_parts)  // its times change with what it holds
    poll_too(folder, look_at(part.filename().string(), part));
  OrderFile order = read_order_file(path);
  if (!is_root) {
    std::optional<std::string> parent_id;
    if (folder.parent->parent) parent_id = folder.parent->id;
    NotebookNode node = describe_notebook(path, parent_id, TreeDetail::Full);
    folder.id = node.id;
    folder.head_json = notebook_fields_json(node).dump();
    folder.head_json.pop_back();
  }
  sort_by_order_list(entries.notebooks, order.notebooks);
  sort_by_order_list(entries.notes, order.notes);

  // Kept: what is still there under its name and is the same folder; the rest is read anew.
  std::vector<std::unique_ptr<Folder>> old_children = std::move(folder.children);
  std::vector<std::unique_ptr<Note>> old_notes = std::move(folder.notes);
  auto index_of = [](const auto& list) {
    std::unordered_map<std::string_view, size_t> out;
    for (size_t i = 0; i < list.size(); ++i) out.emplace(list[i]->raw, i);
    return out;
  };
  const auto old_child_at = index_of(old_children);
  const auto old_note_at = index_of(old_notes);
  auto take_old = [](auto& list, const auto& at, const std::string& raw,
                     const std::optional<platform::FileId>& identity) {
    using Item = typename std::decay_t<decltype(list)>::value_type;
    auto found = at.find(raw);
    if (found == at.end()) return Item();
    Item& item = list[found->second];
    if (!item || item->gone || !same_identity(item->identity, identity)) return Item();
    return std::move(item);
  };

  folder.notes.clear();
  for (const fs::path& entry : entries.notes) {
    const std::string raw = entry.filename().string();
    auto identity = platform::file_id(entry);
    std::unique_ptr<Note> note = take_old(old_notes, old_note_at, raw, identity);
    folder.notes.push_back(note ? std::move(note) : build_note(entry, &folder));
  }
  Status status;
  folder.children.clear();
  for (const fs::path& entry : entries.notebooks) {
    auto identity = platform::file_id(entry);
    if (is_ancestor(ancestors, identity)) continue;  // a link back into its own ancestors
    std::unique_ptr<Folder> child =
        take_old(old_children, old_child_at, entry.filename().string(), identity);
    if (!child) {
      auto built = build_folder(entry, &folder, identity, ancestors);
      if (!built.ok()) {
        status = std::move(built).error();
        break;
      }
      child = std::move(built).value();
    }
    folder.children.push_back(std::move(child));
  }
  for (auto& note : old_notes)
    if (note) forget(*note);
  for (auto& child : old_children)
    if (child) forget_tree(*child);
  folder.dirty = false;
  folder.read_at = ++generation_;
  return status;
}

Status ListingCache::visit(Folder& folder, const fs::path& path,
                           std::vector<platform::FileId>& ancestors) {
  // A changed entry may no longer be what the folder listed it as (a note that lost its Markdown
  // file, a link whose target went): then the folder itself is read again.
  auto still = [](const Record& record, const fs::path& at, FolderKind kind) {
    return !record.gone && same_identity(platform::file_id(at), record.identity) &&
           classify_library_folder(at) == kind;
  };
  for (auto& child : folder.children)
    if (!folder.dirty && child->dirty && !still(*child, path / child->raw, FolderKind::Notebook))
      folder.dirty = true;
  for (auto& note : folder.notes)
    if (!folder.dirty && note->dirty && !still(*note, path / note->raw, FolderKind::Note))
      folder.dirty = true;
  if (folder.dirty) QUORIN_TRY(reread(folder, path, ancestors, /*first=*/false));
  for (auto& note : folder.notes) {
    if (!note->dirty) continue;
    refresh_note(*note, path / note->raw);
    folder.read_at = ++generation_;
  }
  for (auto& child : folder.children) {
    if (child->identity) ancestors.push_back(*child->identity);
    Status status = visit(*child, path / child->raw, ancestors);
    if (child->identity) ancestors.pop_back();
    QUORIN_TRY(status);
  }
  return {};
}

Status ListingCache::bring_up_to_date(const fs::path& root) {
  const auto identity = platform::file_id(root);
  bool afresh =
      !root_ || root_path_ != root || !same_identity(identity, root_->identity) || root_->gone;
  if (!afresh && watcher_) {
    std::vector<platform::FolderWatcher::Change> changes;
    if (!watcher_->take_changes(changes)) afresh = true;  // the system dropped some
    for (const auto& change : changes) {
      auto [from, to] = owners_.equal_range(change.watch);
      for (auto it = from; it != to; ++it) mark(*it->second, change);
    }
  }
  if (!afresh) check_polled();
  if (!afresh && root_->gone) afresh = true;

  std::vector<platform::FileId> ancestors;
  if (!afresh) {
    if (!any_dirty_) return {};
    any_dirty_ = false;
    if (identity) ancestors.push_back(*identity);
    if (visit(*root_, root, ancestors).ok()) return {};
    // A read failed: the walk from the top says which failure a fresh listing meets first.
    ancestors.clear();
  }

  reset();
  root_path_ = root;
  auto built = build_folder(root, nullptr, identity, ancestors);
  if (!built.ok()) {
    reset();
    return std::move(built).error();
  }
  root_ = std::move(built).value();
  return {};
}

namespace {

// A string's JSON text without its quotes. Escaping goes character by character, so the text of
// "a/b" is the texts of "a" and "b" joined by "/", for the valid UTF-8 of display names.
std::string json_string_body(std::string_view text) {
  std::string out = to_compact_json(Json(std::string(text)));
  return out.substr(1, out.size() - 2);
}

void append_time_json(const PackedTime& time, JsonTextOut& out) {
  const auto moment = time.value();
  if (!moment) {
    out += "null";
    return;
  }
  out += '"';
  out += format_rfc3339_utc(*moment);  // digits and signs only: nothing to escape
  out += '"';
}

}  // namespace

void ListingCache::append_notes_json(const Folder& folder, JsonTextOut& out) {
  // As note_summary_json writes a note, members in its order; a listing of 100,000 notes would
  // spend most of its time building each one's JSON value first.
  out += ",\"notes\":[";
  const std::string notebook = json_string_body(folder.id);
  for (size_t i = 0; i < folder.notes.size(); ++i) {
    const Note& note = *folder.notes[i];
    if (i) out += ',';
    const std::string title = json_string_body(tree_display_name(note.raw));
    out += "{\"id\":\"";
    out += notebook;
    out += '/';
    out += title;
    out += "\",\"title\":\"";
    out += title;
    out += "\",\"notebookPath\":\"";
    out += notebook;
    out += "\",";
    out += *note.appearance;
    out += ",\"createdAt\":";
    append_time_json(note.created_at, out);
    out += ",\"modifiedAt\":";
    append_time_json(note.modified_at, out);
    out += '}';
  }
  out += ']';
}

void ListingCache::append_folder_json(const Folder& folder, JsonTextOut& out) {
  out += folder.head_json;
  append_notes_json(folder, out);
  out += ",\"children\":[";
  for (size_t i = 0; i < folder.children.size(); ++i) {
    if (i) out += ',';
    append_folder_json(*folder.children[i], out);
  }
  out += "]}";
}

namespace {

void add_names(const auto& folder, std::vector<NotebookNode>& out,
               const std::optional<std::string>& parent_id) {
  out.reserve(folder.children.size());
  for (const auto& child : folder.children) {
    NotebookNode node;
    node.id = child->id;
    node.name = tree_display_name(child->raw);
    node.parent_path = parent_id;
    node.notes.reserve(child->notes.size());
    for (const auto& note : child->notes) {
      NoteSummary summary;
      summary.title = tree_display_name(note->raw);
      summary.id = child->id + "/" + summary.title;
      summary.notebook_path = child->id;
      node.notes.push_back(std::move(summary));
    }
    add_names(*child, node.children, child->id);
    out.push_back(std::move(node));
  }
}

}  // namespace

Result<Json> ListingCache::listing(const fs::path& root) {
  QUORIN_TRY(bring_up_to_date(root));
  JsonTextOut out;
  out.reserve(whole_answer_bytes_);
  out += '[';
  for (size_t i = 0; i < root_->children.size(); ++i) {
    if (i) out += ',';
    append_folder_json(*root_->children[i], out);
  }
  out += ']';
  whole_answer_bytes_ = out.size() + out.size() / 16;
  return out.take();
}

namespace {

// "epoch.generation", as changes writes it; nothing for any other text.
std::optional<std::pair<std::uint64_t, std::uint64_t>> parse_version(std::string_view text) {
  const size_t dot = text.find('.');
  if (dot == std::string_view::npos) return std::nullopt;
  auto number = [](std::string_view digits) -> std::optional<std::uint64_t> {
    std::uint64_t value = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size())
      return std::nullopt;
    return value;
  };
  auto epoch = number(text.substr(0, dot));
  auto generation = number(text.substr(dot + 1));
  if (!epoch || !generation) return std::nullopt;
  return std::pair{*epoch, *generation};
}

void append_child_ids(const auto& folder, JsonTextOut& out) {
  out += '[';
  for (size_t i = 0; i < folder.children.size(); ++i) {
    if (i) out += ',';
    out += to_compact_json(Json(folder.children[i]->id));
  }
  out += ']';
}

}  // namespace

void ListingCache::append_changed(const Folder& folder, std::uint64_t since, bool& first,
                                  JsonTextOut& out) {
  for (const auto& child : folder.children) {
    if (child->read_at > since) {
      if (!first) out += ',';
      first = false;
      out += child->head_json;
      append_notes_json(*child, out);
      out += ",\"children\":";
      append_child_ids(*child, out);
      out += '}';
    }
    append_changed(*child, since, first, out);
  }
}

Result<Json> ListingCache::changes(const fs::path& root, const std::optional<std::string>& since) {
  QUORIN_TRY(bring_up_to_date(root));
  std::optional<std::pair<std::uint64_t, std::uint64_t>> held;
  if (since) held = parse_version(*since);
  const bool full = !held || held->first != epoch_ || held->second > generation_;
  const std::uint64_t from = full ? 0 : held->second;
  JsonTextOut out;
  if (full) out.reserve(whole_answer_bytes_);
  out += "{\"version\":\"" + std::to_string(epoch_) + "." + std::to_string(generation_) +
         "\",\"full\":" + (full ? "true" : "false") + ",\"top\":";
  append_child_ids(*root_, out);
  out += ",\"notebooks\":[";
  bool first = true;
  append_changed(*root_, from, first, out);
  out += "]}";
  if (full) whole_answer_bytes_ = out.size() + out.size() / 16;
  return out.take();
}

Result<std::vector<NotebookNode>> ListingCache::names_tree(const fs::path& root) {
  QUORIN_TRY(bring_up_to_date(root));
  std::vector<NotebookNode> out;
  add_names(*root_, out, std::nullopt);
  return out;
}

ListingCache& listing_cache() {
  static ListingCache cache;
  return cache;
}

}  // namespace quorin
