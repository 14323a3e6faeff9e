/*
 * Walks library folders into a tree of notebooks with their notes, and turns that tree into JSON.
 * For each folder the walk enumerates the entries once, reads the order file, sorts the names by
 * it, summarizes the notes and then recurses into the notebooks. Ids grow on the way down, each
 * from its parent's id, so a notebook is described before its content. One list of ancestor
 * folders is shared by the whole recursion and must be balanced at every return. Requests for
 * names only, and listings other than the first screen, go to the listing cache instead of walking
 * here.
 */
#include "library/notebook_tree.h"

#include <algorithm>
#include <chrono>
#include <numeric>
#include <unordered_map>

#include "library/library_check.h"
#include "library/library_commands.h"
#include "library/listing_cache.h"
#include "library/names.h"
#include "library/paths.h"
#include "library/side_files.h"
#include "library/text.h"
#include "platform/platform.h"

namespace quorin {
namespace {

constexpr std::string_view kUntitled = "untitled";

std::string raw_name(const fs::path& path) { return path.filename().string(); }

std::string display_name(const fs::path& path) { return tree_display_name(raw_name(path)); }

// A name that is not valid UTF-8 gets an empty key. When unlisted, it therefore sorts ahead of the
// unlisted entries with readable names, and the raw bytes decide among several of its kind.
std::string order_key(const fs::path& path) {
  std::string name = raw_name(path);
  return is_valid_utf8(name) ? name : std::string();
}

std::vector<NoteSummary> summarize_notes(std::vector<fs::path> notes,
                                         const std::vector<std::string>& order,
                                         const std::string& notebook_id, TreeDetail detail) {
  sort_by_order_list(notes, order);
  std::vector<NoteSummary> out;
  out.reserve(notes.size());
  for (const fs::path& folder : notes) out.push_back(summarize_note(folder, notebook_id, detail));
  return out;
}

// The folders from the root down to the one being scanned, by identity, so that a link back
// into one of them is noticed.
using Ancestors = std::vector<platform::FileId>;

// Levels below which notebooks are listed without their notes and children; none: all of them.
constexpr int kAllLevels = -1;

// The caller has already enumerated the folder and read its order file; only the notebooks of
// `entries` are used here. `levels` counts how many further levels are opened: with 1, these
// notebooks get their notes, and their children come bare. kAllLevels is handed on unchanged, so
// it never counts down to 0.
Result<std::vector<NotebookNode>> scan_children(FolderEntries entries, const OrderFile& order,
                                                const std::optional<std::string>& parent_id,
                                                Ancestors& ancestors, TreeDetail detail,
                                                int levels = kAllLevels) {
  sort_by_order_list(entries.notebooks, order.notebooks);
  std::vector<NotebookNode> out;
  out.reserve(entries.notebooks.size());
  for (const fs::path& folder : entries.notebooks) {
    // Only the current chain of ancestors is compared, so a folder reached by links in two
    // separate branches is listed in both.
    std::optional<platform::FileId> identity = platform::file_id(folder);
    if (identity && std::find(ancestors.begin(), ancestors.end(), *identity) != ancestors.end())
      continue;

    NotebookNode node = describe_notebook(folder, parent_id, detail);
    // Tested before the folder is read: a bare notebook costs no enumeration, and one that cannot
    // be read does not fail the walk.
    if (levels == 0) {
      out.push_back(std::move(node));
      continue;
    }

    QUORIN_ASSIGN(FolderEntries inner, read_folder_entries(folder));
    OrderFile inner_order = read_order_file(folder);
    // Moves out the notes alone. The notebooks in `inner` are still intact when it is handed to
    // the recursion below.
    node.notes = summarize_notes(std::move(inner.notes), inner_order.notes, node.id, detail);
    if (identity) ancestors.push_back(*identity);
    auto children = scan_children(std::move(inner), inner_order, node.id, ancestors, detail,
                                  levels == kAllLevels ? kAllLevels : levels - 1);
    // Popped before the result is checked, so the list is balanced on failure too. A sibling must
    // not find this folder among its ancestors.
    if (identity) ancestors.pop_back();
    if (!children.ok()) return std::move(children).error();
    node.children = std::move(children).value();
    out.push_back(std::move(node));
  }
  return out;
}

// A missing time becomes null, so the key stays in the object.
Json time_json(const std::optional<TimePoint>& moment) {
  return moment ? Json(format_rfc3339_utc(*moment)) : Json(nullptr);
}

}  // namespace

Json note_summary_json(const NoteSummary& note) {
  Json out = Json::object();
  out["id"] = note.id;
  out["title"] = note.title;
  out["notebookPath"] = note.notebook_path;
  out["icon"] = note.icon;
  out["colorHex"] = serialize_color_hex_field(note.color_hex);
  out["createdAt"] = time_json(note.created_at);
  out["modifiedAt"] = time_json(note.modified_at);
  return out;
}

Json notebook_fields_json(const NotebookNode& node) {
  Json item = Json::object();
  item["id"] = node.id;
  item["name"] = node.name;
  item["parentPath"] = node.parent_path ? Json(*node.parent_path) : Json(nullptr);
  item["icon"] = node.icon;
  item["colorHex"] = serialize_color_hex_field(node.color_hex);
  return item;
}

// The whole name is replaced, not just its invalid bytes.
std::string tree_display_name(std::string_view raw) {
  return is_valid_utf8(raw) ? std::string(raw) : std::string(kUntitled);
}

// An error from opening or advancing the iterator ends the loop and is returned after it, so a
// partial listing never passes for a complete one. Errors about a single entry go into their own
// codes and leave the enumeration running.
Result<FolderEntries> read_folder_entries(const fs::path& folder) {
  FolderEntries out;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const fs::path& path = it->path();
    std::string name = raw_name(path);
    // Hidden entries are left out, but a dot name that is not valid UTF-8 is still considered.
    if (!name.empty() && name.front() == '.' && is_valid_utf8(name)) continue;
    std::error_code link_error;
    // Recorded before the folder test, so links to files and dangling links are kept as well. The
    // folder test follows links, so a link to a folder is also classified below.
    if (it->is_symlink(link_error)) out.links.push_back(path);
    std::error_code entry_error;
    if (!it->is_directory(entry_error)) continue;
    switch (classify_library_folder(path)) {
      case FolderKind::Note:
        out.notes.push_back(path);
        break;
      case FolderKind::Notebook:
        out.notebooks.push_back(path);
        break;
      case FolderKind::Skipped:
        out.note_parts.push_back(path);
        break;
    }
  }
  if (ec) return AppError::io(ec);
  return out;
}

NoteSummary summarize_note(const fs::path& folder, const std::string& notebook_id,
                           TreeDetail detail) {
  NoteSummary note;
  note.title = display_name(folder);
  note.id = notebook_id + "/" + note.title;
  note.notebook_path = notebook_id;
  // Names detail stops here, before anything is read from the disk.
  if (detail == TreeDetail::Names) return note;
  NoteMeta meta = read_note_meta(folder);
  note.icon = std::move(meta.icon);
  note.color_hex = std::move(meta.color_hex);
  // Uses the raw folder name, since the title may be the replacement text and would then name
  // another file.
  note.modified_at = file_modified_time(note_markdown_file(folder, raw_name(folder)));
  note.created_at = file_birth_time(folder);
  return note;
}

// A notebook without a parent has its bare name as id: "A" at the top, then "A/B" for a child "B"
// described with parent id "A".
NotebookNode describe_notebook(const fs::path& folder, const std::optional<std::string>& parent_id,
                               TreeDetail detail) {
  NotebookNode node;
  node.name = display_name(folder);
  node.id = parent_id ? *parent_id + "/" + node.name : node.name;
  node.parent_path = parent_id;
  if (detail == TreeDetail::Full) {
    NotebookMeta meta = read_notebook_meta(folder);
    node.icon = std::move(meta.icon);
    node.color_hex = std::move(meta.color_hex);
  }
  return node;
}

// Listed entries rank by their index in the order list, and all others share the rank
// order.size(). With the order "b", "a", "b", the folders C, a, b, D get the ranks 3, 1, 0, 3 and
// come out as b, a, C, D.
void sort_by_order_list(std::vector<fs::path>& paths, const std::vector<std::string>& order) {
  std::unordered_map<std::string_view, size_t> rank_of;
  for (size_t i = 0; i < order.size(); ++i)
    rank_of.emplace(order[i], i);  // the first occurrence wins

  struct Key {
    size_t rank;
    std::string folded;
    std::string raw;
  };
  std::vector<Key> keys;
  keys.reserve(paths.size());
  for (const fs::path& path : paths) {
    std::string name = order_key(path);
    auto found = rank_of.find(name);
    size_t rank = found == rank_of.end() ? order.size() : found->second;
    // Only unlisted entries need the case-folded name for their place among themselves.
    std::string folded = found == rank_of.end() ? fold_case(name) : std::string();
    keys.push_back({rank, std::move(folded), raw_name(path)});
  }
  // Indices are sorted instead of paths, so keys[i] keeps describing paths[i] and each key is
  // computed once.
  std::vector<size_t> index(paths.size());
  std::iota(index.begin(), index.end(), 0);
  std::stable_sort(index.begin(), index.end(), [&](size_t a, size_t b) {
    const Key& x = keys[a];
    const Key& y = keys[b];
    if (x.rank != y.rank) return x.rank < y.rank;
    if (x.folded != y.folded) return x.folded < y.folded;
    // Names that differ only in case, such as "Plan" and "plan", fall to their raw bytes, so their
    // order does not depend on the enumeration.
    return x.raw < y.raw;
  });
  std::vector<fs::path> sorted;
  sorted.reserve(paths.size());
  for (size_t i : index) sorted.push_back(std::move(paths[i]));
  paths = std::move(sorted);
}

Result<std::vector<NoteSummary>> list_notebook_notes(const fs::path& folder,
                                                     const std::string& notebook_id) {
  QUORIN_ASSIGN(FolderEntries entries, read_folder_entries(folder));
  return summarize_notes(std::move(entries.notes), read_order_file(folder).notes, notebook_id,
                         TreeDetail::Full);
}

Result<std::vector<NotebookNode>> scan_notebook_dir(const fs::path& folder,
                                                    const std::optional<std::string>& parent_id,
                                                    TreeDetail detail) {
  QUORIN_ASSIGN(FolderEntries entries, read_folder_entries(folder));
  Ancestors ancestors;
  // The starting folder is the first ancestor, so a link below that leads back to it is skipped
  // too.
  if (auto identity = platform::file_id(folder)) ancestors.push_back(*identity);
  return scan_children(std::move(entries), read_order_file(folder), parent_id, ancestors, detail);
}

Result<std::vector<NotebookNode>> list_notebooks_tree(TreeDetail detail) {
  QUORIN_TRY(ensure_library());
  QUORIN_ASSIGN(fs::path root, library_root());
  if (detail == TreeDetail::Names) return listing_cache().names_tree(root);
  return scan_notebook_dir(root, std::nullopt, detail);
}

// Both "notes" and "children" are written for every notebook, as empty arrays when there is
// nothing to list.
Json serialize_notebook_nodes(const std::vector<NotebookNode>& nodes) {
  Json out = Json::array();
  for (const NotebookNode& node : nodes) {
    Json item = notebook_fields_json(node);
    Json notes = Json::array();
    for (const NoteSummary& note : node.notes) notes.push_back(note_summary_json(note));
    item["notes"] = std::move(notes);
    item["children"] = serialize_notebook_nodes(node.children);
    out.push_back(std::move(item));
  }
  return out;
}

namespace commands {

// `first_screen` takes precedence: when it is set, `changes_since` is ignored.
Result<Json> list_notebooks(bool first_screen, const std::optional<std::string>& changes_since) {
  QUORIN_TRY(ensure_library());
  QUORIN_ASSIGN(fs::path root, library_root());
  if (first_screen) {
    // A fresh walk of two levels: costs what those levels hold, whatever lies below.
    QUORIN_ASSIGN(FolderEntries entries, read_folder_entries(root));
    Ancestors ancestors;
    if (auto identity = platform::file_id(root)) ancestors.push_back(*identity);
    // One level is opened: "A" comes with its notes and its child "A/B", whose own notes and
    // children stay empty.
    QUORIN_ASSIGN(std::vector<NotebookNode> top,
                  scan_children(std::move(entries), read_order_file(root), std::nullopt, ancestors,
                                TreeDetail::Full, 1));
    return serialize_notebook_nodes(top);
  }
  if (changes_since) return listing_cache().changes(root, changes_since);
  return listing_cache().listing(root);
}

}  // namespace commands
}  // namespace quorin
