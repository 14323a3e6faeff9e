#pragma once
// The whole library as a tree of notebooks and their notes, in display order. Nothing is cached:
// every call walks the folder afresh, and the walk only reads (it never repairs an order file).
// Callers hold the storage lock.

#include <filesystem>
#include <optional>
#include <string>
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
  std::optional<TimePoint> created_at;   // the note folder's creation time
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
// the root are not part of the tree).
Result<std::vector<NotebookNode>> list_notebooks_tree(TreeDetail detail = TreeDetail::Full);

// The notebooks directly in a folder, each with its notes and whole subtree. A folder that cannot
// be enumerated fails the whole walk. A link that leads back to one of its own ancestors is
// skipped, so the walk always ends.
Result<std::vector<NotebookNode>> scan_notebook_dir(const fs::path& folder, const std::optional<std::string>& parent_id,
                                                    TreeDetail detail = TreeDetail::Full);

// The notes directly in a notebook folder.
Result<std::vector<NoteSummary>> list_notebook_notes(const fs::path& folder, const std::string& notebook_id);

// Display order: entries named in the order list (exact bytes, first occurrence) in its order,
// then the others by name ignoring letter case.
void sort_by_order_list(std::vector<fs::path>& paths, const std::vector<std::string>& order);

Json serialize_notebook_nodes(const std::vector<NotebookNode>& nodes);

}  // namespace quorin
