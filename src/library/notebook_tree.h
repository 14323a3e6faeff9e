#pragma once
// The whole library as a tree of notebooks and their notes, in display order. The walk only reads
// (it never repairs an order file). list_notebooks and the search answer from the listing cache
// (listing_cache.h), which gives what this walk gives. Callers hold the storage lock.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_error.h"
#include "core/json.h"
#include "library/times.h"

namespace quorin {

namespace fs = std::filesystem;

struct NoteSummary {
  std::string id;  // library-relative path
  std::string title;
  std::string notebook_path;
  std::string icon;
  std::optional<std::string> color_hex;
  std::optional<TimePoint> created_at;  // the note folder's creation time
  std::optional<TimePoint> modified_at;  // the Markdown file's last-write time
};

struct NotebookNode {
  std::string id;  // library-relative path
  std::string name;
  std::optional<std::string> parent_path;
  std::string icon;
  std::optional<std::string> color_hex;
  std::vector<NoteSummary> notes;
  std::vector<NotebookNode> children;
};

// How much the walk reads: everything, or only names, ids and the order (no side files, no times).
enum class TreeDetail { Full, Names };

// Runs the library check, then lists the notebooks of the library root (notes lying directly in
// the root are not part of the tree). Full detail walks the folder afresh; names come from the
// listing cache, which answers as that walk would.
Result<std::vector<NotebookNode>> list_notebooks_tree(TreeDetail detail = TreeDetail::Full);

// The steps of the walk, which the listing cache takes one folder at a time.

// One enumeration of a folder, split into its notebooks and its notes (enumeration order), each
// folder classified as classify_library_folder does.
struct FolderEntries {
  std::vector<fs::path> notebooks;
  std::vector<fs::path> notes;
  // The visible entries that are links, listed or not: what a link leads to can change with no
  // change to this folder.
  std::vector<fs::path> links;
  // Folders left out as a note's parts without their note: a change inside one can make it a
  // notebook, again with no change to this folder.
  std::vector<fs::path> note_parts;
};
Result<FolderEntries> read_folder_entries(const fs::path& folder);

// One note of a notebook, and a notebook without its notes and children.
NoteSummary summarize_note(const fs::path& folder, const std::string& notebook_id,
                           TreeDetail detail);
NotebookNode describe_notebook(const fs::path& folder, const std::optional<std::string>& parent_id,
                               TreeDetail detail);

// A folder name as the page sees it: names that are not valid UTF-8 cannot be shown or sent.
std::string tree_display_name(std::string_view raw);

// The notebooks directly in a folder, each with its notes and whole subtree. A folder that cannot
// be enumerated fails the whole walk. A link that leads back to one of its own ancestors is
// skipped, so the walk always ends.
Result<std::vector<NotebookNode>> scan_notebook_dir(const fs::path& folder,
                                                    const std::optional<std::string>& parent_id,
                                                    TreeDetail detail = TreeDetail::Full);

// The notes directly in a notebook folder.
Result<std::vector<NoteSummary>> list_notebook_notes(const fs::path& folder,
                                                     const std::string& notebook_id);

// Display order: entries named in the order list (exact bytes, first occurrence) in its order,
// then the others by name ignoring letter case.
void sort_by_order_list(std::vector<fs::path>& paths, const std::vector<std::string>& order);

Json serialize_notebook_nodes(const std::vector<NotebookNode>& nodes);
// The parts of that JSON: one note, and a notebook's members before "notes" and "children".
Json note_summary_json(const NoteSummary& note);
Json notebook_fields_json(const NotebookNode& node);

}  // namespace quorin
