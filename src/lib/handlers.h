#pragma once
// The handlers of the 36 commands, one per command. The dispatcher decodes the arguments and, for
// the commands that take it, holds the storage lock around the call: a handler never takes it.
// Each handler returns its JSON result (null where there is nothing) or an AppError.

#include <optional>
#include <string>
#include <vector>

#include "core/app_error.h"
#include "core/app_handle.h"
#include "core/json.h"

namespace quorin {

struct CommandContext {
  AppHandle& app;
  std::string window;  // the calling window's label
};

namespace commands {

using Text = std::string;
using OptText = std::optional<std::string>;
using TextList = std::vector<std::string>;

// Library store.
Result<Json> list_notebooks();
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
Result<Json> move_notebook(const CommandContext& ctx, const Text& path, const OptText& to_parent_path,
                           const OptText& before_notebook_path);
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

// Shell and command layer.
Result<Json> library_root_path();
Result<Json> reveal_in_finder(const Text& path);
Result<Json> set_app_language(AppHandle& app, const Text& language);
Result<Json> set_menu_bar_icon_enabled(AppHandle& app, bool enabled);
Result<Json> finish_close(AppHandle& app, const Text& window, bool quit, const Text& request_id, bool success);

// Transfer and PDF (asynchronous bodies). transfer_library runs inside the storage lock;
// save_pdf never takes it.
Result<Json> transfer_library(const Text& operation, const TextList& paths, const OptText& target_notebook_path);
Result<Json> save_pdf(AppHandle& app, const Text& window, const Text& destination);

}  // namespace commands
}  // namespace quorin
