#include "app/dispatcher.h"

#include <exception>
#include <memory>
#include <unordered_map>

#include "core/blocking_pool.h"
#include "app/app_commands.h"
#include "app/args.h"
#include "app/storage_lock.h"
#include "library/library_claim.h"
#include "library/library_commands.h"
#include "lifecycle/lifecycle_commands.h"
#include "pdf/pdf_commands.h"
#include "transfer/transfer_commands.h"

namespace quorin {
namespace {

// Where a command runs. CommandThread: to completion inside dispatch_command, which the shell
// calls on its one command thread, one request at a time. Caller: the same, but the shell calls
// it straight from its event loop, so it passes while a long body holds the storage lock. Pool:
// the body runs on the blocking pool and answers from there.
enum class Runs { CommandThread, Caller, Pool };
// Storage: the body runs inside the storage lock.
enum class Lock { Storage, None };

// A decoded request, ready to run, or the failure of the first argument that did not decode.
using Bound = std::function<Result<Json>()>;
using Decoder = Result<Bound> (*)(const ArgReader&, const CommandContext&);

struct Command {
  Runs runs;
  Lock lock;
  Decoder decode;
};

#define ARG(var, expr) QUORIN_ASSIGN(auto var, expr)

using namespace commands;

// Arguments are decoded in the order of the table; the first failure ends decoding.
const std::unordered_map<std::string, Command>& command_table() {
  static const std::unordered_map<std::string, Command> table = {
      {"list_notebooks", {Runs::CommandThread, Lock::Storage, [](const ArgReader&, const CommandContext&) -> Result<Bound> {
         return Bound([] { return list_notebooks(); });
       }}},
      {"read_note", {Runs::CommandThread, Lock::Storage, [](const ArgReader& r, const CommandContext&) -> Result<Bound> {
         ARG(path, r.string("path"));
         return Bound([=] { return read_note(path); });
       }}},
      {"write_note", {Runs::CommandThread, Lock::Storage, [](const ArgReader& r, const CommandContext&) -> Result<Bound> {
         ARG(path, r.string("path"));
         ARG(content, r.string("content"));
         ARG(expected, r.string("expectedContent"));
         return Bound([=] { return write_note(path, content, expected); });
       }}},
      {"list_note_versions", {Runs::CommandThread, Lock::Storage, [](const ArgReader& r, const CommandContext&) -> Result<Bound> {
         ARG(path, r.string("path"));
         return Bound([=] { return list_note_versions(path); });
       }}},
      {"read_note_version", {Runs::CommandThread, Lock::Storage, [](const ArgReader& r, const CommandContext&) -> Result<Bound> {
         ARG(path, r.string("path"));
         ARG(version_id, r.string("versionId"));
         return Bound([=] { return read_note_version(path, version_id); });
       }}},
      {"restore_note_version", {Runs::CommandThread, Lock::Storage, [](const ArgReader& r, const CommandContext&) -> Result<Bound> {
         ARG(path, r.string("path"));
         ARG(version_id, r.string("versionId"));
         return Bound([=] { return restore_note_version(path, version_id); });
       }}},
      {"create_note", {Runs::CommandThread, Lock::Storage, [](const ArgReader& r, const CommandContext&) -> Result<Bound> {
         ARG(notebook_path, r.string("notebookPath"));
         ARG(title, r.optional_string("title"));
         return Bound([=] { return create_note(notebook_path, title); });
       }}},
      {"copy_note_draft", {Runs::CommandThread, Lock::Storage, [](const ArgReader& r, const CommandContext&) -> Result<Bound> {
         ARG(path, r.string("path"));
         ARG(title, r.string("title"));
         ARG(content, r.string("content"));
         return Bound([=] { return copy_note_draft(path, title, content); });
       }}},
      {"create_notebook", {Runs::CommandThread, Lock::Storage, [](const ArgReader& r, const CommandContext&) -> Result<Bound> {
         ARG(preferred_name, r.optional_string("preferredName"));
         ARG(parent_path, r.optional_string("parentPath"));
         return Bound([=] { return create_notebook(preferred_name, parent_path); });
       }}},
      {"rename_note", {Runs::CommandThread, Lock::Storage, [](const ArgReader& r, const CommandContext& ctx) -> Result<Bound> {
         ARG(path, r.string("path"));
         ARG(new_title, r.string("newTitle"));
         return Bound([=, &ctx] { return rename_note(ctx, path, new_title); });
       }}},
      {"rename_notebook", {Runs::CommandThread, Lock::Storage, [](const ArgReader& r, const CommandContext& ctx) -> Result<Bound> {
         ARG(path, r.string("path"));
         ARG(new_name, r.string("newName"));
         return Bound([=, &ctx] { return rename_notebook(ctx, path, new_name); });
       }}},
      {"move_note", {Runs::CommandThread, Lock::Storage, [](const ArgReader& r, const CommandContext& ctx) -> Result<Bound> {
         ARG(path, r.string("path"));
         ARG(to, r.string("toNotebookPath"));
         return Bound([=, &ctx] { return move_note(ctx, path, to); });
       }}},
      {"move_notebook", {Runs::CommandThread, Lock::Storage, [](const ArgReader& r, const CommandContext& ctx) -> Result<Bound> {
         ARG(path, r.string("path"));
         ARG(to_parent, r.optional_string("toParentPath"));
         ARG(before, r.optional_string("beforeNotebookPath"));
         return Bound([=, &ctx] { return move_notebook(ctx, path, to_parent, before); });
       }}},
      {"reorder_notebooks", {Runs::CommandThread, Lock::Storage, [](const ArgReader& r, const CommandContext&) -> Result<Bound> {
         ARG(parent_path, r.optional_string("parentPath"));
         ARG(ordered, r.string_list("ordered"));
         return Bound([=] { return reorder_notebooks(parent_path, ordered); });
       }}},
      {"reorder_notes", {Runs::CommandThread, Lock::Storage, [](const ArgReader& r, const CommandContext&) -> Result<Bound> {
         ARG(notebook_path, r.string("notebookPath"));
         ARG(ordered, r.string_list("ordered"));
         return Bound([=] { return reorder_notes(notebook_path, ordered); });
       }}},
      {"set_notebook_icon", {Runs::CommandThread, Lock::Storage, [](const ArgReader& r, const CommandContext&) -> Result<Bound> {
         ARG(path, r.string("path"));
         ARG(icon, r.string("icon"));
         return Bound([=] { return set_notebook_icon(path, icon); });
       }}},
      {"set_notebook_color", {Runs::CommandThread, Lock::Storage, [](const ArgReader& r, const CommandContext&) -> Result<Bound> {
         ARG(path, r.string("path"));
         ARG(color, r.optional_string("colorHex"));
         return Bound([=] { return set_notebook_color(path, color); });
       }}},
      {"set_notebook_appearance", {Runs::CommandThread, Lock::Storage, [](const ArgReader& r, const CommandContext&) -> Result<Bound> {
         ARG(path, r.string("path"));
         ARG(icon, r.string("icon"));
         ARG(color, r.optional_string("colorHex"));
         return Bound([=] { return set_notebook_appearance(path, icon, color); });
       }}},
      {"set_note_icon", {Runs::CommandThread, Lock::Storage, [](const ArgReader& r, const CommandContext&) -> Result<Bound> {
         ARG(path, r.string("path"));
         ARG(icon, r.string("icon"));
         return Bound([=] { return set_note_icon(path, icon); });
       }}},
      {"set_note_color", {Runs::CommandThread, Lock::Storage, [](const ArgReader& r, const CommandContext&) -> Result<Bound> {
         ARG(path, r.string("path"));
         ARG(color, r.optional_string("colorHex"));
         return Bound([=] { return set_note_color(path, color); });
       }}},
      {"set_note_appearance", {Runs::CommandThread, Lock::Storage, [](const ArgReader& r, const CommandContext&) -> Result<Bound> {
         ARG(path, r.string("path"));
         ARG(icon, r.string("icon"));
         ARG(color, r.optional_string("colorHex"));
         return Bound([=] { return set_note_appearance(path, icon, color); });
       }}},
      {"move_note_to_trash", {Runs::CommandThread, Lock::Storage, [](const ArgReader& r, const CommandContext&) -> Result<Bound> {
         ARG(path, r.string("path"));
         return Bound([=] { return move_note_to_trash(path); });
       }}},
      {"move_notebook_to_trash", {Runs::CommandThread, Lock::Storage, [](const ArgReader& r, const CommandContext&) -> Result<Bound> {
         ARG(path, r.string("path"));
         return Bound([=] { return move_notebook_to_trash(path); });
       }}},
      {"list_trash", {Runs::CommandThread, Lock::Storage, [](const ArgReader&, const CommandContext&) -> Result<Bound> {
         return Bound([] { return list_trash(); });
       }}},
      {"restore_trash_item", {Runs::CommandThread, Lock::Storage, [](const ArgReader& r, const CommandContext&) -> Result<Bound> {
         ARG(id, r.string("id"));
         return Bound([=] { return restore_trash_item(id); });
       }}},
      {"permanently_delete_trash_item", {Runs::CommandThread, Lock::Storage, [](const ArgReader& r, const CommandContext&) -> Result<Bound> {
         ARG(id, r.string("id"));
         return Bound([=] { return permanently_delete_trash_item(id); });
       }}},
      {"empty_trash", {Runs::CommandThread, Lock::Storage, [](const ArgReader&, const CommandContext&) -> Result<Bound> {
         return Bound([] { return empty_trash(); });
       }}},
      {"store_note_asset", {Runs::Pool, Lock::Storage, [](const ArgReader& r, const CommandContext&) -> Result<Bound> {
         ARG(note_path, r.string("notePath"));
         ARG(source_path, r.string("sourcePath"));
         return Bound([=] { return store_note_asset(note_path, source_path); });
       }}},
      {"search_notes", {Runs::Pool, Lock::Storage, [](const ArgReader& r, const CommandContext&) -> Result<Bound> {
         ARG(query, r.string("query"));
         return Bound([=] { return search_notes(query); });
       }}},
      {"library_root_path", {Runs::CommandThread, Lock::Storage, [](const ArgReader&, const CommandContext&) -> Result<Bound> {
         return Bound([] { return library_root_path(); });
       }}},
      {"reveal_in_finder", {Runs::CommandThread, Lock::Storage, [](const ArgReader& r, const CommandContext&) -> Result<Bound> {
         ARG(path, r.string("path"));
         return Bound([=] { return reveal_in_finder(path); });
       }}},
      {"set_app_language", {Runs::CommandThread, Lock::Storage, [](const ArgReader& r, const CommandContext& ctx) -> Result<Bound> {
         ARG(language, r.string("language"));
         return Bound([=, &ctx] { return set_app_language(ctx.app, language); });
       }}},
      {"set_menu_bar_icon_enabled", {Runs::CommandThread, Lock::Storage, [](const ArgReader& r, const CommandContext& ctx) -> Result<Bound> {
         ARG(enabled, r.boolean("enabled"));
         return Bound([=, &ctx] { return set_menu_bar_icon_enabled(ctx.app, enabled); });
       }}},
      {"finish_close", {Runs::Caller, Lock::None, [](const ArgReader& r, const CommandContext& ctx) -> Result<Bound> {
         ARG(quit, r.boolean("quit"));
         ARG(request_id, r.string("requestId"));
         ARG(success, r.boolean("success"));
         return Bound([=, &ctx] { return finish_close(ctx.app, ctx.window, quit, request_id, success); });
       }}},
      {"transfer_library", {Runs::Pool, Lock::Storage, [](const ArgReader& r, const CommandContext&) -> Result<Bound> {
         ARG(operation, r.string("operation"));
         ARG(paths, r.string_list("paths"));
         ARG(target, r.optional_string("targetNotebookPath"));
         return Bound([=] { return transfer_library(operation, paths, target); });
       }}},
      {"save_pdf", {Runs::Pool, Lock::None, [](const ArgReader& r, const CommandContext& ctx) -> Result<Bound> {
         ARG(destination, r.string("destination"));
         return Bound([=, &ctx] { return save_pdf(ctx.app, ctx.window, destination); });
       }}},
  };
  return table;
}

#undef ARG

// The commands that take the storage lock but neither read nor write the library (the
// preferences live beside it, and the library's path is only text).
bool touches_library(const std::string& name) {
  return name != "library_root_path" && name != "set_app_language" && name != "set_menu_bar_icon_enabled";
}

void send(const Answer& answer, Result<Json> result) {
  if (result.ok())
    answer(true, std::move(result).value());
  else
    answer(false, Json(error_to_json(result.error())));
}

// Decodes, takes the lock when the command wants it and runs the handler. An exception escaping
// here is an internal fault; if it unwinds through the lock guard, the lock is broken from then on.
Result<Json> run_command(const Command& command, const std::string& name, const Json& args,
                         const CommandContext& ctx) {
  QUORIN_ASSIGN(Bound bound, command.decode(ArgReader(name, args), ctx));
  if (command.lock == Lock::None) return bound();
  QUORIN_ASSIGN(StorageGuard guard, lock_storage());
  if (touches_library(name)) QUORIN_TRY(claim_library());
  return bound();
}

}  // namespace

std::string command_not_found_text(const std::string& name) { return "Command " + name + " not found"; }

bool runs_on_command_thread(const std::string& name) {
  auto it = command_table().find(name);
  return it != command_table().end() && it->second.runs == Runs::CommandThread;
}

bool sweep_leftovers_step() {
  // About a millisecond of work, so a command that comes meanwhile hardly waits.
  constexpr size_t kFoldersPerStep = 128;
  if (!write_temps_left()) return false;  // never waits for the lock with nothing to do
  auto guard = lock_storage();
  return guard.ok() && sweep_write_temps(kFoldersPerStep);
}

bool dispatch_command(const CommandContext& ctx, const std::string& name, const Json& args, Answer answer) {
  auto it = command_table().find(name);
  if (it == command_table().end()) return false;
  const Command& command = it->second;

  if (command.runs != Runs::Pool) {
    Result<Json> result = Json(nullptr);
    try {
      result = run_command(command, name, args, ctx);
    } catch (const std::exception& e) {
      result = AppError::message(std::string("command panicked: ") + e.what());
    }
    send(answer, std::move(result));
    return true;
  }

  auto shared_answer = std::make_shared<Answer>(std::move(answer));
  spawn_blocking(
      [&command, ctx, name, args, shared_answer] { send(*shared_answer, run_command(command, name, args, ctx)); },
      [shared_answer](const std::string& fault) { (*shared_answer)(false, Json(fault)); });
  return true;
}

}  // namespace quorin
