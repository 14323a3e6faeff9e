// The six appearance commands: each reads a notebook's or note's side file, replaces the icon, the
// colour or both, and writes it back at once. A field a command does not set is written back as
// read (its default when the file was missing or invalid).

#include "library/folders.h"
#include "library/library_check.h"
#include "library/library_commands.h"
#include "library/paths.h"
#include "library/renames.h"
#include "library/side_files.h"
#include "library/text.h"

namespace quorin::commands {
namespace {

struct Change {
  const Text* icon = nullptr;  // set when the command sets the icon
  bool set_color = false;
  const OptText* color_hex = nullptr;
};

// The trimmed icon when the command sets one; a blank icon is refused before the path is looked at.
Result<std::optional<std::string>> checked_icon(const Change& change) {
  if (!change.icon) return std::optional<std::string>();
  std::string trimmed = trim_white_space(*change.icon);
  if (trimmed.empty()) return AppError::message("图标不能为空");
  return std::optional<std::string>(std::move(trimmed));
}

// Blank and absent colours both clear it.
std::optional<std::string> stored_color(const OptText& color_hex) {
  if (!color_hex) return std::nullopt;
  std::string trimmed = trim_white_space(*color_hex);
  if (trimmed.empty()) return std::nullopt;
  return trimmed;
}

// Reads the item's side file with `read`, applies the change and writes it back with `write`;
// `check` tests the item (and completes a note folder).
template <class Check, class Read, class Write>
Result<Json> set_appearance(const Text& path, const Change& change, Check check, Read read,
                            Write write) {
  QUORIN_TRY(ensure_library());
  QUORIN_ASSIGN(std::optional<std::string> icon, checked_icon(change));
  QUORIN_ASSIGN(fs::path folder, resolve_library_path(path));
  QUORIN_TRY(check(folder));
  auto meta = read(folder);
  if (icon) meta.icon = *icon;
  if (change.set_color) meta.color_hex = stored_color(*change.color_hex);
  QUORIN_TRY(write(folder, meta));
  return Json(nullptr);
}

Result<Json> set_notebook(const Text& path, const Change& change) {
  auto check = [](const fs::path& folder) -> Status { return check_notebook_folder(folder); };
  return set_appearance(path, change, check, read_notebook_meta, write_notebook_meta);
}

Result<Json> set_note(const Text& path, const Change& change) {
  auto check = [](const fs::path& folder) -> Status {
    if (!is_note_dir(folder)) return AppError::message("笔记不存在");
    return ensure_note_dir(folder);
  };
  return set_appearance(path, change, check, read_note_meta, write_note_meta);
}

}  // namespace

Result<Json> set_notebook_icon(const Text& path, const Text& icon) {
  return set_notebook(path, {&icon});
}

Result<Json> set_notebook_color(const Text& path, const OptText& color_hex) {
  return set_notebook(path, {nullptr, true, &color_hex});
}

Result<Json> set_notebook_appearance(const Text& path, const Text& icon, const OptText& color_hex) {
  return set_notebook(path, {&icon, true, &color_hex});
}

Result<Json> set_note_icon(const Text& path, const Text& icon) { return set_note(path, {&icon}); }

Result<Json> set_note_color(const Text& path, const OptText& color_hex) {
  return set_note(path, {nullptr, true, &color_hex});
}

Result<Json> set_note_appearance(const Text& path, const Text& icon, const OptText& color_hex) {
  return set_note(path, {&icon, true, &color_hex});
}

}  // namespace quorin::commands
