#include "library/side_files.h"

#include <algorithm>

#include "library/files.h"
#include "library/paths.h"
#include "library/text.h"

namespace quorin {
namespace {

std::optional<Json> read_side_file(const fs::path& path) {
  auto bytes = read_file_bytes(path);
  if (!bytes.ok()) return std::nullopt;
  auto value = parse_json_strict(*bytes);
  if (!value.ok()) return std::nullopt;
  return std::move(value).value();
}

// Looks up a field of a record given as an object or as a two-element array in field order.
const Json* field(const Json& record, const char* key, size_t index) {
  if (record.is_object()) {
    auto it = record.find(key);
    return it == record.end() ? nullptr : &*it;
  }
  return &record.at(index);
}

bool is_record_shape(const Json& value) { return value.is_object() || (value.is_array() && value.size() == 2); }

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

OrderFile read_order_file(const fs::path& folder) {
  auto value = read_side_file(folder / ".order.json");
  if (!value || !is_record_shape(*value)) return {};
  auto notebooks = string_list(field(*value, "notebooks", 0));
  auto notes = string_list(field(*value, "notes", 1));
  if (!notebooks || !notes) return {};
  return {std::move(*notebooks), std::move(*notes)};
}

NotebookMeta read_notebook_meta(const fs::path& folder) {
  auto value = read_side_file(folder / ".notebook.json");
  if (!value || !is_record_shape(*value)) return {};
  const Json* icon = field(*value, "icon", 0);
  if (!icon || !icon->is_string()) return {};
  NotebookMeta meta;
  meta.icon = icon->get<std::string>();
  if (!read_color(field(*value, "colorHex", 1), meta.color_hex)) return {};
  return meta;
}

NoteMeta read_note_meta(const fs::path& folder) {
  auto value = read_side_file(folder / ".note.json");
  if (!value || !is_record_shape(*value)) return {};
  NoteMeta meta;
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

void move_to_order_end(std::vector<std::string>& list, const std::string& name) {
  remove_from_order(list, name);
  list.push_back(name);
}

void remove_from_order(std::vector<std::string>& list, const std::string& name) { std::erase(list, name); }

void rename_in_order(std::vector<std::string>& list, const std::string& old_name, const std::string& new_name) {
  std::replace(list.begin(), list.end(), old_name, new_name);
}

std::optional<size_t> position_in_order(const std::vector<std::string>& list, const std::string& name) {
  auto it = std::find(list.begin(), list.end(), name);
  if (it == list.end()) return std::nullopt;
  return static_cast<size_t>(it - list.begin());
}

void insert_in_order(std::vector<std::string>& list, size_t index, const std::string& name) {
  list.insert(list.begin() + static_cast<std::ptrdiff_t>(std::min(index, list.size())), name);
}

bool is_note_dir(const fs::path& folder) {
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return false;
  std::string name = folder.filename().string();
  if (!is_valid_utf8(name)) name.clear();
  if (!name.empty() && name.front() == '.') return false;
  return fs::is_regular_file(note_markdown_file(folder, name), ec);
}

namespace {

// Creates one folder level; an existing folder of that name is fine, anything else is not.
Status ensure_child_folder(const fs::path& path) {
  std::error_code ec;
  if (fs::is_directory(path, ec)) return {};  // the usual case: one look-up, no failed create
  if (fs::create_directory(path, ec)) return {};
  if (!ec && fs::is_directory(path, ec)) return {};
  return AppError::io(ec ? ec : std::make_error_code(std::errc::file_exists));
}

}  // namespace

Status ensure_note_dir(const fs::path& folder) {
  if (!is_note_dir(folder)) return AppError::message(std::string(kNoteMissing));
  QUORIN_TRY(ensure_child_folder(folder / "assets"));
  QUORIN_TRY(ensure_child_folder(folder / "versions"));
  std::error_code ec;
  if (!fs::exists(folder / ".note.json", ec) || ec) QUORIN_TRY(write_note_meta(folder, NoteMeta{}));
  return {};
}

}  // namespace quorin
