#pragma once
// The library store's commands (see core/command.h for what a handler may assume).

#include <optional>
#include <string>

#include "core/command.h"

namespace quorin::commands {

// With `first_screen`, only what the sidebar shows at start: the top-level notebooks with their
// notes and child notebooks, and those child notebooks without their notes and children. With
// `changes_since`, what changed since the answer of that "version" (any other text: everything),
// as ListingCache::changes writes it: the page's periodic refresh, which then costs what changed.
Result<Json> list_notebooks(bool first_screen = false,
                            const std::optional<std::string>& changes_since = std::nullopt);
Result<Json> read_note(const Text& path);
Result<Json> write_note(const Text& path, const Text& content, const Text& expected_content);
Result<Json> list_note_versions(const Text& path);
Result<Json> read_note_version(const Text& path, const Text& version_id);
Result<Json> restore_note_version(const Text& path, const Text& version_id);
Result<Json> create_note(const Text& notebook_path, const OptText& title);
Result<Json> copy_note_draft(const Text& path, const Text& title, const Text& content);
Result<Json> create_notebook(const OptText& preferred_name, const OptText& parent_path);
Result<Json> rename_note(const CommandContext& ctx, const Text& path, const Text& new_title);
Result<Json> rename_notebook(const CommandContext& ctx, const Text& path, const Text& new_name);
Result<Json> move_note(const CommandContext& ctx, const Text& path, const Text& to_notebook_path);
Result<Json> move_notebook(const CommandContext& ctx, const Text& path,
                           const OptText& to_parent_path, const OptText& before_notebook_path);
Result<Json> reorder_notebooks(const OptText& parent_path, const TextList& ordered);
Result<Json> reorder_notes(const Text& notebook_path, const TextList& ordered);
Result<Json> set_notebook_icon(const Text& path, const Text& icon);
Result<Json> set_notebook_color(const Text& path, const OptText& color_hex);
Result<Json> set_notebook_appearance(const Text& path, const Text& icon, const OptText& color_hex);
Result<Json> set_note_icon(const Text& path, const Text& icon);
Result<Json> set_note_color(const Text& path, const OptText& color_hex);
Result<Json> set_note_appearance(const Text& path, const Text& icon, const OptText& color_hex);
Result<Json> move_note_to_trash(const Text& path);
Result<Json> move_notebook_to_trash(const Text& path);
Result<Json> list_trash();
Result<Json> restore_trash_item(const Text& id);
Result<Json> permanently_delete_trash_item(const Text& id);
Result<Json> empty_trash();
// Asynchronous bodies: they run on the blocking pool, inside the storage lock.
Result<Json> store_note_asset(const Text& note_path, const Text& source_path);
Result<Json> search_notes(const Text& query);

}  // namespace quorin::commands
