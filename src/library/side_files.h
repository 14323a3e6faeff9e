#pragma once
// The small JSON side files of library folders and the note-folder check.
// Readers never fail: a missing or damaged file reads as its defaults, so a library edited by
// other programs still lists. Writers always go through write_atomic.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/app_error.h"
#include "core/json.h"
#include "platform/platform.h"

namespace quorin {

namespace fs = std::filesystem;

inline constexpr std::string_view kNoteMissing = "笔记不存在或已移到回收站";

struct OrderFile {
  std::vector<std::string> notebooks;
  std::vector<std::string> notes;
  bool operator==(const OrderFile&) const = default;
};

struct NotebookMeta {
  std::string icon = "folder.fill";
  std::optional<std::string> color_hex;
  bool operator==(const NotebookMeta&) const = default;
};

struct NoteMeta {
  std::string icon = "document";
  std::optional<std::string> color_hex;
  bool operator==(const NoteMeta&) const = default;
};

OrderFile read_order_file(const fs::path& folder);
Status write_order_file(const fs::path& folder,
                        const OrderFile& order);  // creates the folder first

NotebookMeta read_notebook_meta(const fs::path& folder);
NoteMeta read_note_meta(const fs::path& folder);
Status write_notebook_meta(const fs::path& folder, const NotebookMeta& meta);
Status write_note_meta(const fs::path& folder, const NoteMeta& meta);

// The JSON value of a "colorHex" member: the text, or null.
Json serialize_color_hex_field(const std::optional<std::string>& color_hex);

// The pretty JSON texts the writers produce.
std::string order_file_json(const OrderFile& order);
std::string appearance_json(const std::string& icon, const std::optional<std::string>& color_hex);

// Order lists hold bare folder names compared byte for byte; duplicates are allowed.
void move_to_order_end(std::vector<std::string>& list, const std::string& name);
void remove_from_order(std::vector<std::string>& list, const std::string& name);
void rename_in_order(std::vector<std::string>& list, const std::string& old_name,
                     const std::string& new_name);
std::optional<size_t> position_in_order(const std::vector<std::string>& list,
                                        const std::string& name);
void insert_in_order(std::vector<std::string>& list, size_t index, const std::string& name);

// A visible folder holding a regular file named like the folder plus ".md" (links followed).
bool is_note_dir(const fs::path& folder);

// A note folder whose Markdown file has another name: a rename of the folder killed before its
// file was renamed, or a note folder renamed by another program. When the folder holds
// ".note.json", no "<name>.md" and exactly one other "*.md" file, that file is renamed to
// "<name>.md" (nothing is replaced) and the result is true: the folder is a note again.
bool repair_note_markdown_name(const fs::path& folder);

// A note's "assets" or "versions" folder left where no note is any more (its note's files were
// removed by another program): a folder of one of those names holding neither ".notebook.json"
// nor ".order.json", which every notebook the program touched has. It is never a notebook.
bool is_stray_note_part(const fs::path& folder);

// How the listing takes a folder of the library; a note folder whose Markdown file lost its name
// is repaired first (repair_note_markdown_name). Every walk of the library classifies by it.
enum class FolderKind { Skipped, Note, Notebook };
FolderKind classify_library_folder(const fs::path& folder);

// Refuses, with "笔记本不存在", a place for notes and notebooks (a folder of the library, which
// may not exist yet) that is a note folder or lies inside one, its "assets" or "versions" say:
// what went there would show nowhere, since the listing does not look into notes, and would go
// with the note.
Status check_outside_notes(const fs::path& folder);

// Checks a note folder and adds "assets", "versions" and a default ".note.json" where missing.
Status ensure_note_dir(const fs::path& folder);
// The same for the note folder `folder` held open as `dir`, handing back what it found.
struct NoteFolderParts {
  bool markdown_is_link = false;
  unsigned long long markdown_size = 0;
  std::optional<platform::Folder> versions;  // when asked for, and a folder rather than a link
};
Result<NoteFolderParts> ensure_note_dir(const platform::Folder& dir, const fs::path& folder,
                                        bool open_versions);

}  // namespace quorin
