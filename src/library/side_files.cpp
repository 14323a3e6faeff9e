/*
 * Reads and writes the JSON side files of library folders, edits the order lists and decides which
 * folders are notes. A reader parses the whole file strictly; when that is refused, Skimmer walks
 * the text so that just the members in use are parsed, and the value then becomes a record or
 * defaults. The folder functions build on the test in is_note_dir: classifying a folder may rename
 * a lost Markdown file, and ensure_note_dir adds what a note folder lacks.
 */
#include "library/side_files.h"

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <set>

#include "library/files.h"
#include "library/paths.h"
#include "library/text.h"

namespace quorin {
namespace {

// Checks JSON syntax without building values, so that members a record does not use may hold
// what the document model refuses (a number beyond double range, a lone surrogate escape).
class Skimmer {
 public:
  explicit Skimmer(std::string_view text) : text_(text) {}

  // After a successful string() or value() this is just past the token, so two positions bracket
  // the text to hand to the parser.
  size_t pos() const { return pos_; }
  bool done() {
    skip_space();
    return pos_ == text_.size();
  }
  // Consumes `c` (after white space) when it comes next.
  bool take(char c) {
    skip_space();
    if (pos_ >= text_.size() || text_[pos_] != c) return false;
    ++pos_;
    return true;
  }
  bool string() {
    skip_space();
    size_t start = pos_;
    if (!take('"')) return false;
    while (pos_ < text_.size()) {
      unsigned char c = static_cast<unsigned char>(text_[pos_++]);
      if (c == '"') return is_valid_utf8(text_.substr(start, pos_ - start));
      if (c < 0x20) return false;
      if (c != '\\') continue;
      if (pos_ >= text_.size()) return false;
      char escape = text_[pos_++];
      if (escape == 'u') {
        for (int i = 0; i < 4; ++i, ++pos_)
          if (pos_ >= text_.size() || !std::isxdigit(static_cast<unsigned char>(text_[pos_])))
            return false;
      } else if (std::string_view("\"\\/bfnrt").find(escape) == std::string_view::npos) {
        return false;
      }
    }
    return false;
  }
  // Skips one value. Skipped values may nest to any depth: nothing is built, and the brackets
  // still open take a byte each, so a record's own members are read whatever the others hold.
  bool value() {
    // In {"a":[1,2]} the stack grows to "{[". The comma after 1 asks for another value, ] pops the
    // list and } pops the object, which leaves the stack empty and ends the value.
    std::string open;  // '{' or '[' for each container not closed yet
    for (;;) {
      skip_space();
      if (pos_ >= text_.size()) return false;
      char c = text_[pos_];
      if (c == '{' || c == '[') {
        ++pos_;
        // An empty container is a finished value at once and is never pushed.
        if (!take(c == '{' ? '}' : ']')) {
          open.push_back(c);
          // The key and colon are taken here and after each comma in an object, so the outer loop
          // starts at a value each time round.
          if (c == '{' && (!string() || !take(':'))) return false;
          continue;
        }
      } else if (!scalar()) {
        return false;
      }
      // A value ended: close what ends with it, until a comma asks for the next value.
      for (;;) {
        if (open.empty()) return true;
        if (take(',')) {
          if (open.back() == '{' && (!string() || !take(':'))) return false;
          break;
        }
        if (!take(open.back() == '{' ? '}' : ']')) return false;
        open.pop_back();
      }
    }
  }

 private:
  void skip_space() {
    while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t' ||
                                   text_[pos_] == '\n' || text_[pos_] == '\r'))
      ++pos_;
  }
  bool scalar() {
    char c = text_[pos_];
    if (c == '"') return string();
    if (c == '-' || (c >= '0' && c <= '9')) return number();
    for (std::string_view word : {"true", "false", "null"}) {
      if (text_.substr(pos_, word.size()) == word) {
        pos_ += word.size();
        return true;
      }
    }
    return false;
  }
  size_t digits() {
    size_t start = pos_;
    while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') ++pos_;
    return pos_ - start;
  }
  bool number() {
    if (text_[pos_] == '-') ++pos_;
    // A leading zero stands alone. In 012 the number ends after 0, and the 1 is then refused as
    // neither comma nor closing bracket.
    if (pos_ < text_.size() && text_[pos_] == '0')
      ++pos_;
    else if (digits() == 0)
      return false;
    if (pos_ < text_.size() && text_[pos_] == '.' && (++pos_, digits() == 0)) return false;
    if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
      ++pos_;
      if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
      if (digits() == 0) return false;
    }
    return true;
  }

  // A view, so the text must outlive the Skimmer.
  std::string_view text_;
  size_t pos_ = 0;
};

// An object of which only the members named in `fields` are parsed; the others must be valid
// JSON but are dropped unread. A name given twice spoils it, as in the strict reader.
std::optional<Json> parse_named_members(std::string_view text,
                                        std::initializer_list<std::string_view> fields) {
  Skimmer skim(text);
  if (!skim.take('{')) return std::nullopt;
  Json out = Json::object();
  std::set<std::string> seen;
  if (!skim.take('}')) {
    do {
      size_t key_start = skim.pos();
      if (!skim.string()) return std::nullopt;
      auto key = parse_json_strict(text.substr(key_start, skim.pos() - key_start));
      if (!key.ok() || !seen.insert(key->get<std::string>()).second || !skim.take(':'))
        return std::nullopt;
      size_t value_start = skim.pos();
      if (!skim.value()) return std::nullopt;
      if (std::find(fields.begin(), fields.end(), key->get<std::string>()) == fields.end())
        continue;
      auto value = parse_json_strict(text.substr(value_start, skim.pos() - value_start));
      if (!value.ok()) return std::nullopt;
      out[key->get<std::string>()] = std::move(value).value();
    } while (skim.take(','));
    if (!skim.take('}')) return std::nullopt;
  }
  if (!skim.done()) return std::nullopt;
  return out;
}

// A missing file and an unusable one both give nothing. The result may be any JSON value, so
// callers test its shape before they use field.
std::optional<Json> read_side_file(const fs::path& path,
                                   std::initializer_list<std::string_view> fields) {
  auto bytes = read_file_bytes(path);
  if (!bytes.ok()) return std::nullopt;
  auto value = parse_json_strict(*bytes);
  if (value.ok()) return std::move(value).value();
  // The usual file parses at once; only a refused one is read again, member by member.
  return parse_named_members(*bytes, fields);
}

// Looks up a field of a record given as an object or as a two-element array in field order.
const Json* field(const Json& record, const char* key, size_t index) {
  if (record.is_object()) {
    auto it = record.find(key);
    return it == record.end() ? nullptr : &*it;
  }
  // Throws when the index is out of range, so is_record_shape must have accepted the record first:
  // its arrays have exactly two elements.
  return &record.at(index);
}

bool is_record_shape(const Json& value) {
  return value.is_object() || (value.is_array() && value.size() == 2);
}

std::optional<std::vector<std::string>> string_list(const Json* value) {
  if (!value || !value->is_array()) return std::nullopt;
  std::vector<std::string> out;
  for (const auto& element : *value) {
    if (!element.is_string()) return std::nullopt;
    out.push_back(element.get<std::string>());
  }
  return out;
}

// colorHex: absent or null is no colour, text is a colour; anything else spoils the record.
bool read_color(const Json* value, std::optional<std::string>& out) {
  if (!value || value->is_null()) return true;
  if (!value->is_string()) return false;
  out = value->get<std::string>();
  return true;
}

}  // namespace

// Both lists must be good. If "notes" is absent or holds a number, "notebooks" is given up too and
// both come back empty.
OrderFile read_order_file(const fs::path& folder) {
  auto value = read_side_file(folder / ".order.json", {"notebooks", "notes"});
  if (!value || !is_record_shape(*value)) return {};
  auto notebooks = string_list(field(*value, "notebooks", 0));
  auto notes = string_list(field(*value, "notes", 1));
  if (!notebooks || !notes) return {};
  return {std::move(*notebooks), std::move(*notes)};
}

// Unlike in a note's file, the icon is required: {"colorHex":"x"} gives the default icon and no
// colour here, while read_note_meta keeps the colour.
NotebookMeta read_notebook_meta(const fs::path& folder) {
  auto value = read_side_file(folder / ".notebook.json", {"icon", "colorHex"});
  if (!value || !is_record_shape(*value)) return {};
  const Json* icon = field(*value, "icon", 0);
  if (!icon || !icon->is_string()) return {};
  NotebookMeta meta;
  meta.icon = icon->get<std::string>();
  if (!read_color(field(*value, "colorHex", 1), meta.color_hex)) return {};
  return meta;
}

NoteMeta read_note_meta(const fs::path& folder) {
  auto value = read_side_file(folder / ".note.json", {"icon", "colorHex"});
  if (!value || !is_record_shape(*value)) return {};
  NoteMeta meta;
  // A null icon is present but no string, so it resets the whole record; only an absent one leaves
  // the default icon beside a colour that was read.
  if (const Json* icon = field(*value, "icon", 0)) {
    if (!icon->is_string()) return {};
    meta.icon = icon->get<std::string>();
  }
  if (!read_color(field(*value, "colorHex", 1), meta.color_hex)) return {};
  return meta;
}

Json serialize_color_hex_field(const std::optional<std::string>& color_hex) {
  return color_hex ? Json(*color_hex) : Json(nullptr);
}

std::string order_file_json(const OrderFile& order) {
  Json value = Json::object();
  value["notebooks"] = order.notebooks;
  value["notes"] = order.notes;
  return to_pretty_json(value);
}

std::string appearance_json(const std::string& icon, const std::optional<std::string>& color_hex) {
  Json value = Json::object();
  value["icon"] = icon;
  value["colorHex"] = serialize_color_hex_field(color_hex);
  return to_pretty_json(value);
}

Status write_order_file(const fs::path& folder, const OrderFile& order) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return AppError::io(ec);
  return write_atomic(folder / ".order.json", order_file_json(order));
}

Status write_notebook_meta(const fs::path& folder, const NotebookMeta& meta) {
  return write_atomic(folder / ".notebook.json", appearance_json(meta.icon, meta.color_hex));
}

Status write_note_meta(const fs::path& folder, const NoteMeta& meta) {
  return write_atomic(folder / ".note.json", appearance_json(meta.icon, meta.color_hex));
}

// Removing first leaves one entry, at the end: [a, b, a] with a becomes [b, a].
void move_to_order_end(std::vector<std::string>& list, const std::string& name) {
  remove_from_order(list, name);
  list.push_back(name);
}

void remove_from_order(std::vector<std::string>& list, const std::string& name) {
  std::erase(list, name);
}

// Each match is replaced in place. Nothing is merged: renaming a to b in [a, b] gives [b, b].
void rename_in_order(std::vector<std::string>& list, const std::string& old_name,
                     const std::string& new_name) {
  std::replace(list.begin(), list.end(), old_name, new_name);
}

std::optional<size_t> position_in_order(const std::vector<std::string>& list,
                                        const std::string& name) {
  auto it = std::find(list.begin(), list.end(), name);
  if (it == list.end()) return std::nullopt;
  return static_cast<size_t>(it - list.begin());
}

// An index past the end appends: 9 in a list of two inserts at 2.
void insert_in_order(std::vector<std::string>& list, size_t index, const std::string& name) {
  list.insert(list.begin() + static_cast<std::ptrdiff_t>(std::min(index, list.size())), name);
}

// The error_code overloads turn a file system failure into a plain no. A name that is not UTF-8 is
// treated as empty and not as hidden, so such a folder is still tested for a Markdown file.
bool is_note_dir(const fs::path& folder) {
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return false;
  std::string name = folder.filename().string();
  if (!is_valid_utf8(name)) name.clear();
  if (!name.empty() && name.front() == '.') return false;
  return fs::is_regular_file(note_markdown_file(folder, name), ec);
}

namespace {

// Empties the caller's string when it is not UTF-8, and an empty name counts as visible. A caller
// that needs a real name must test for that, as repair_note_markdown_name does.
bool visible_name(std::string& name) {
  if (!is_valid_utf8(name)) name.clear();
  return name.empty() || name.front() != '.';
}

}  // namespace

bool repair_note_markdown_name(const fs::path& folder) {
  std::string name = folder.filename().string();
  if (!visible_name(name) || name.empty()) return false;
  const std::string markdown_name = name + ".md";
  // One look-up settles it for every notebook, which holds no ".note.json".
  std::error_code ec;
  if (!fs::is_regular_file(fs::symlink_status(folder / ".note.json", ec))) return false;
  bool has_meta = false, has_markdown = false;
  std::vector<std::string> others;
  Status listed =
      platform::list_folder(folder, [&](std::string_view entry, platform::EntryKind kind) {
        if (entry == ".note.json" && kind == platform::EntryKind::File) has_meta = true;
        // Any kind of entry counts here, a folder or a link too, since each would stand in the way
        // of the rename.
        if (entry == markdown_name) has_markdown = true;
        if (kind == platform::EntryKind::File && entry.size() > 3 && entry.ends_with(".md") &&
            entry.front() != '.')
          others.emplace_back(entry);
      });
  // With two candidates there is no telling which is the note's text, so a.md and b.md in a folder
  // c are both left alone.
  if (!listed.ok() || !has_meta || has_markdown || others.size() != 1) return false;
  if (!platform::check_name_length(folder, markdown_name).ok()) return false;
  return platform::rename_no_replace(folder / others.front(), folder / markdown_name).ok();
}

bool is_stray_note_part(const fs::path& folder) {
  const std::string name = folder.filename().string();
  if (name != "assets" && name != "versions") return false;
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return false;
  // Looked up without following links, so a dangling link with either name still marks a notebook.
  return !fs::exists(fs::symlink_status(folder / ".notebook.json", ec)) &&
         !fs::exists(fs::symlink_status(folder / ".order.json", ec));
}

FolderKind classify_library_folder(const fs::path& folder) {
  std::string name = folder.filename().string();
  if (!visible_name(name)) return FolderKind::Skipped;
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return FolderKind::Skipped;
  // Tested before the stray check, so a note that is itself called "assets" and holds "assets.md"
  // stays a note. The repair renames a file, so classifying a folder can change the disk.
  if (is_note_dir(folder) || repair_note_markdown_name(folder)) return FolderKind::Note;
  if (is_stray_note_part(folder)) return FolderKind::Skipped;
  return FolderKind::Notebook;
}

Status check_outside_notes(const fs::path& folder) {
  QUORIN_ASSIGN(fs::path root, library_root());
  // Climbs from the folder itself to just below the root; levels that do not exist yet pass both
  // tests. has_relative_path ends the climb at "/" for a path outside the root, where parent_path
  // would return "/" for ever.
  for (fs::path at = folder; at != root && at.has_relative_path(); at = at.parent_path())
    if (is_note_dir(at) || is_stray_note_part(at)) return AppError::message("笔记本不存在");
  return {};
}

namespace {

// Creates one folder level; an existing folder of that name is fine, anything else is not.
Status ensure_child_folder(const platform::Folder& folder, std::string_view name) {
  auto is_folder = [&] {
    auto info = folder.info(name, true);
    return info && info->kind == platform::EntryKind::Folder;
  };
  if (is_folder()) return {};  // the usual case: one look-up, no failed create
  Status made = folder.create_folder(name);
  // A create that failed may have lost to another program making the same folder; a second look
  // settles it.
  if (made.ok() || is_folder()) return {};
  return made;
}

}  // namespace

Status ensure_note_dir(const fs::path& folder) {
  auto opened = platform::Folder::open(folder);
  if (!opened.ok()) return AppError::message(std::string(kNoteMissing));
  QUORIN_TRY(ensure_note_dir(*opened, folder, false));
  return {};
}

Result<NoteFolderParts> ensure_note_dir(const platform::Folder& dir, const fs::path& folder,
                                        bool open_versions) {
  // As is_note_dir, with every name looked up from the open folder.
  auto missing = [] { return AppError::message(std::string(kNoteMissing)); };
  std::string name = folder.filename().string();
  if (!is_valid_utf8(name)) name.clear();
  if (!name.empty() && name.front() == '.') return missing();
  NoteFolderParts parts;
  std::string markdown_name = name + ".md";
  // Asked first without following, to learn whether it is a link, then again for the target, whose
  // kind and size are the ones that count.
  auto markdown = dir.info(markdown_name, false);
  if (markdown && markdown->kind == platform::EntryKind::Link) {
    parts.markdown_is_link = true;
    markdown = dir.info(markdown_name, true);
  }
  if (!markdown || markdown->kind != platform::EntryKind::File) return missing();
  parts.markdown_size = markdown->size;
  QUORIN_TRY(ensure_child_folder(dir, "assets"));
  int error = 0;
  // Opening is tried first because success also proves the folder is there. ENOENT means it was
  // absent, so it is opened again once created. After any other error there is no second try, so a
  // link to a folder passes with `versions` left empty.
  if (open_versions) parts.versions = dir.open_child("versions", error);
  if (!parts.versions) {
    QUORIN_TRY(ensure_child_folder(dir, "versions"));
    if (open_versions && error == ENOENT) parts.versions = dir.open_child("versions", error);
  }
  if (!dir.info(".note.json", true)) QUORIN_TRY(write_note_meta(folder, NoteMeta{}));
  return parts;
}

}  // namespace quorin
