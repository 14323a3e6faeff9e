/*
 * Turns a command name and its JSON arguments into one handler call and a reply. dispatch_command
 * finds the name in a static table and runs the command either on the calling thread or on the
 * blocking pool; both ways lead through run_command. There the row's decoder binds the arguments
 * into a callable, the storage lock is taken and the library claimed where the command needs them,
 * and the callable's result becomes the reply. Decoding comes before locking, so a request with
 * bad arguments fails without waiting for the lock.
 */
#include "lib/dispatcher.h"

#include <exception>
#include <memory>
#include <unordered_map>
#include <variant>

#include "core/blocking_pool.h"
#include "lib/app_commands.h"
#include "lib/args.h"
#include "lib/storage_lock.h"
#include "library/library_claim.h"
#include "library/library_commands.h"
#include "lifecycle/lifecycle_commands.h"
#include "pdf/pdf_commands.h"
#include "transfer/transfer_commands.h"

namespace quorin {
namespace {

// Loop runs the command inside dispatch_command on the caller's thread; Task hands it to the
// blocking pool. is_async_command reports exactly the Task rows.
enum class Runs { Loop, Task };
// run_command tests only for No, which skips both the storage lock and the library claim. First
// and Body take the same path there: decode, lock, claim where needed, run. In the table First
// stands with Loop rows and Body with Task rows.
enum class Lock { First, Body, No };

// A decoded request, ready to run; or the failure text of the first argument that did not decode.
using Bound = std::function<Result<Json>()>;
using Decoded = std::variant<std::string, Bound>;
using Decoder = Decoded (*)(const ArgReader&, const CommandContext&);

// One row of the command table. decode is a plain function pointer, so a row's lambda cannot
// capture anything; whatever it needs must come through the reader or the context.
struct Command {
  Runs runs;
  Lock lock;
  Decoder decode;
};

// Declares var as the decoded value, or returns the failure text from the enclosing decoder, where
// it becomes the string alternative of Decoded. ARG(path, r.string("path")) first declares
// path_decoded, then moves its value into path. It expands to several statements, so it cannot be
// the unbraced body of an if, and a name can be used only once in a scope.
#define ARG(var, expr)                                   \
  auto var##_decoded = (expr);                           \
  if (!var##_decoded.ok()) return var##_decoded.failure; \
  auto var = std::move(*var##_decoded.value)

using namespace commands;

// Arguments are decoded in the order of the table; the first failure ends decoding.
const std::unordered_map<std::string, Command>& command_table() {
  // Built on the first call and constant afterwards. Initialisation of a function's static is
  // thread-safe, and lookups in an unchanging map may run at the same time on several threads.
  // Since rows stay where they are, dispatch_command can pass a reference to one into a pool task.
  static const std::unordered_map<std::string, Command> table = {
      {"list_notebooks", {Runs::Loop, Lock::First, [](const ArgReader&, const CommandContext&) -> Decoded {
         // With nothing to decode this row cannot fail before the lock. Keys that a decoder does
         // not ask for are ignored, here and in the other rows.
         return Bound([] { return list_notebooks(); });
       }}},
      {"read_note", {Runs::Loop, Lock::First, [](const ArgReader& r, const CommandContext&) -> Decoded {
         ARG(path, r.string("path"));
         return Bound([=] { return read_note(path); });
       }}},
      {"write_note", {Runs::Loop, Lock::First, [](const ArgReader& r, const CommandContext&) -> Decoded {
         // If both path and content are missing, the reply names only path, because the first ARG
         // returns at once.
         ARG(path, r.string("path"));
         ARG(content, r.string("content"));
         // A required string: leaving it out or sending null fails the decode, so write_note runs
         // only with an expected text, which may be empty.
         ARG(expected, r.string("expectedContent"));
         return Bound([=] { return write_note(path, content, expected); });
       }}},
      {"list_note_versions", {Runs::Loop, Lock::First, [](const ArgReader& r, const CommandContext&) -> Decoded {
         ARG(path, r.string("path"));
         return Bound([=] { return list_note_versions(path); });
       }}},
      {"read_note_version", {Runs::Loop, Lock::First, [](const ArgReader& r, const CommandContext&) -> Decoded {
         ARG(path, r.string("path"));
         ARG(version_id, r.string("versionId"));
         return Bound([=] { return read_note_version(path, version_id); });
       }}},
      {"restore_note_version", {Runs::Loop, Lock::First, [](const ArgReader& r, const CommandContext&) -> Decoded {
         ARG(path, r.string("path"));
         ARG(version_id, r.string("versionId"));
         return Bound([=] { return restore_note_version(path, version_id); });
       }}},
      {"create_note", {Runs::Loop, Lock::First, [](const ArgReader& r, const CommandContext&) -> Decoded {
         ARG(notebook_path, r.string("notebookPath"));
         // An absent or null title reaches create_note as an empty optional, while an empty string
         // arrives as a value; the two stay distinguishable.
         ARG(title, r.optional_string("title"));
         return Bound([=] { return create_note(notebook_path, title); });
       }}},
      {"copy_note_draft", {Runs::Loop, Lock::First, [](const ArgReader& r, const CommandContext&) -> Decoded {
         ARG(path, r.string("path"));
         ARG(title, r.string("title"));
         ARG(content, r.string("content"));
         return Bound([=] { return copy_note_draft(path, title, content); });
       }}},
      {"create_notebook", {Runs::Loop, Lock::First, [](const ArgReader& r, const CommandContext&) -> Decoded {
         ARG(preferred_name, r.optional_string("preferredName"));
         ARG(parent_path, r.optional_string("parentPath"));
         return Bound([=] { return create_notebook(preferred_name, parent_path); });
       }}},
      {"rename_note", {Runs::Loop, Lock::First, [](const ArgReader& r, const CommandContext& ctx) -> Decoded {
         ARG(path, r.string("path"));
         ARG(new_title, r.string("newTitle"));
         // The arguments are copied into the callable but ctx is held by reference. That works
         // because run_command calls the callable before it returns, while its caller's context
         // still exists; a Bound kept for later would dangle.
         return Bound([=, &ctx] { return rename_note(ctx, path, new_title); });
       }}},
      {"rename_notebook", {Runs::Loop, Lock::First, [](const ArgReader& r, const CommandContext& ctx) -> Decoded {
         ARG(path, r.string("path"));
         ARG(new_name, r.string("newName"));
         return Bound([=, &ctx] { return rename_notebook(ctx, path, new_name); });
       }}},
      {"move_note", {Runs::Loop, Lock::First, [](const ArgReader& r, const CommandContext& ctx) -> Decoded {
         ARG(path, r.string("path"));
         ARG(to, r.string("toNotebookPath"));
         return Bound([=, &ctx] { return move_note(ctx, path, to); });
       }}},
      {"move_notebook", {Runs::Loop, Lock::First, [](const ArgReader& r, const CommandContext& ctx) -> Decoded {
         ARG(path, r.string("path"));
         // Both places are optional and decoded separately, so the handler must deal with each
         // combination of present and absent.
         ARG(to_parent, r.optional_string("toParentPath"));
         ARG(before, r.optional_string("beforeNotebookPath"));
         return Bound([=, &ctx] { return move_notebook(ctx, path, to_parent, before); });
       }}},
      {"reorder_notebooks", {Runs::Loop, Lock::First, [](const ArgReader& r, const CommandContext&) -> Decoded {
         ARG(parent_path, r.optional_string("parentPath"));
         // The list is passed on as sent: decoding checks only that its elements are strings, so
         // duplicates, unknown names and an empty list reach the handler.
         ARG(ordered, r.string_list("ordered"));
         return Bound([=] { return reorder_notebooks(parent_path, ordered); });
       }}},
      {"reorder_notes", {Runs::Loop, Lock::First, [](const ArgReader& r, const CommandContext&) -> Decoded {
         ARG(notebook_path, r.string("notebookPath"));
         ARG(ordered, r.string_list("ordered"));
         return Bound([=] { return reorder_notes(notebook_path, ordered); });
       }}},
      {"set_notebook_icon", {Runs::Loop, Lock::First, [](const ArgReader& r, const CommandContext&) -> Decoded {
         ARG(path, r.string("path"));
         ARG(icon, r.string("icon"));
         return Bound([=] { return set_notebook_icon(path, icon); });
       }}},
      {"set_notebook_color", {Runs::Loop, Lock::First, [](const ArgReader& r, const CommandContext&) -> Decoded {
         ARG(path, r.string("path"));
         ARG(color, r.optional_string("colorHex"));
         return Bound([=] { return set_notebook_color(path, color); });
       }}},
      {"set_notebook_appearance", {Runs::Loop, Lock::First, [](const ArgReader& r, const CommandContext&) -> Decoded {
         ARG(path, r.string("path"));
         ARG(icon, r.string("icon"));
         ARG(color, r.optional_string("colorHex"));
         return Bound([=] { return set_notebook_appearance(path, icon, color); });
       }}},
      {"set_note_icon", {Runs::Loop, Lock::First, [](const ArgReader& r, const CommandContext&) -> Decoded {
         ARG(path, r.string("path"));
         ARG(icon, r.string("icon"));
         return Bound([=] { return set_note_icon(path, icon); });
       }}},
      {"set_note_color", {Runs::Loop, Lock::First, [](const ArgReader& r, const CommandContext&) -> Decoded {
         ARG(path, r.string("path"));
         ARG(color, r.optional_string("colorHex"));
         return Bound([=] { return set_note_color(path, color); });
       }}},
      {"set_note_appearance", {Runs::Loop, Lock::First, [](const ArgReader& r, const CommandContext&) -> Decoded {
         ARG(path, r.string("path"));
         ARG(icon, r.string("icon"));
         ARG(color, r.optional_string("colorHex"));
         return Bound([=] { return set_note_appearance(path, icon, color); });
       }}},
      {"move_note_to_trash", {Runs::Loop, Lock::First, [](const ArgReader& r, const CommandContext&) -> Decoded {
         ARG(path, r.string("path"));
         return Bound([=] { return move_note_to_trash(path); });
       }}},
      {"move_notebook_to_trash", {Runs::Loop, Lock::First, [](const ArgReader& r, const CommandContext&) -> Decoded {
         ARG(path, r.string("path"));
         return Bound([=] { return move_notebook_to_trash(path); });
       }}},
      {"list_trash", {Runs::Loop, Lock::First, [](const ArgReader&, const CommandContext&) -> Decoded {
         return Bound([] { return list_trash(); });
       }}},
      {"restore_trash_item", {Runs::Loop, Lock::First, [](const ArgReader& r, const CommandContext&) -> Decoded {
         ARG(id, r.string("id"));
         return Bound([=] { return restore_trash_item(id); });
       }}},
      {"permanently_delete_trash_item", {Runs::Loop, Lock::First, [](const ArgReader& r, const CommandContext&) -> Decoded {
         ARG(id, r.string("id"));
         return Bound([=] { return permanently_delete_trash_item(id); });
       }}},
      {"empty_trash", {Runs::Loop, Lock::First, [](const ArgReader&, const CommandContext&) -> Decoded {
         return Bound([] { return empty_trash(); });
       }}},
      {"store_note_asset", {Runs::Task, Lock::Body, [](const ArgReader& r, const CommandContext&) -> Decoded {
         // As this is a Task row, even these decodes run on the pool, and a missing argument is
         // answered from there, not before dispatch_command returns.
         ARG(note_path, r.string("notePath"));
         ARG(source_path, r.string("sourcePath"));
         return Bound([=] { return store_note_asset(note_path, source_path); });
       }}},
      {"search_notes", {Runs::Task, Lock::Body, [](const ArgReader& r, const CommandContext&) -> Decoded {
         ARG(query, r.string("query"));
         return Bound([=] { return search_notes(query); });
       }}},
      {"library_root_path", {Runs::Loop, Lock::First, [](const ArgReader&, const CommandContext&) -> Decoded {
         return Bound([] { return library_root_path(); });
       }}},
      {"reveal_in_finder", {Runs::Loop, Lock::First, [](const ArgReader& r, const CommandContext&) -> Decoded {
         ARG(path, r.string("path"));
         return Bound([=] { return reveal_in_finder(path); });
       }}},
      {"set_app_language", {Runs::Loop, Lock::First, [](const ArgReader& r, const CommandContext& ctx) -> Decoded {
         ARG(language, r.string("language"));
         return Bound([=, &ctx] { return set_app_language(ctx.app, language); });
       }}},
      {"set_menu_bar_icon_enabled", {Runs::Loop, Lock::First, [](const ArgReader& r, const CommandContext& ctx) -> Decoded {
         ARG(enabled, r.boolean("enabled"));
         return Bound([=, &ctx] { return set_menu_bar_icon_enabled(ctx.app, enabled); });
       }}},
      {"finish_close", {Runs::Loop, Lock::No, [](const ArgReader& r, const CommandContext& ctx) -> Decoded {
         // Only JSON true and false pass; 0, 1 or "true" are type mismatches. The row uses
         // Lock::No, so closing does not wait for a command that holds the storage lock.
         ARG(quit, r.boolean("quit"));
         ARG(request_id, r.string("requestId"));
         ARG(success, r.boolean("success"));
         return Bound([=, &ctx] { return finish_close(ctx.app, ctx.window, quit, request_id, success); });
       }}},
      {"transfer_library", {Runs::Task, Lock::Body, [](const ArgReader& r, const CommandContext&) -> Decoded {
         // Decoding accepts any string as the operation; telling the valid ones apart is left to
         // transfer_library.
         ARG(operation, r.string("operation"));
         ARG(paths, r.string_list("paths"));
         ARG(target, r.optional_string("targetNotebookPath"));
         return Bound([=] { return transfer_library(operation, paths, target); });
       }}},
      {"save_pdf", {Runs::Task, Lock::No, [](const ArgReader& r, const CommandContext& ctx) -> Decoded {
         ARG(destination, r.string("destination"));
         // Runs on the pool without the storage lock, so other commands can take that lock while
         // the PDF is being saved. The handler must not rely on the library staying unchanged
         // meanwhile.
         return Bound([=, &ctx] { return save_pdf(ctx.app, ctx.window, destination); });
       }}},
  };
  return table;
}

#undef ARG

// The commands that take the storage lock but neither read nor write the library (the
// preferences live beside it, and the library's path is only text).
bool touches_library(const std::string& name) {
  // Consulted only after the lock is taken, so Lock::No commands never get here. Any name not
  // listed counts as touching the library: a new locked command is claimed for by default, and one
  // that leaves the library alone must be added here.
  return name != "library_root_path" && name != "set_app_language" && name != "set_menu_bar_icon_enabled";
}

// A handler's error goes through error_to_json, whereas a decode failure is wrapped as a plain
// string in run_command. The result is taken by value so that a large answer can be moved out
// instead of copied.
CommandReply to_reply(Result<Json> result) {
  if (result.ok()) return {true, std::move(result).value()};
  return {false, Json(error_to_json(result.error()))};
}

// Decodes, takes the lock when the command wants it, runs the handler and builds the reply.
// An exception escaping here is an internal fault; if it unwinds through the lock guard, the
// lock is broken from then on.
CommandReply run_command(const Command& command, const std::string& name, const Json& args,
                         const CommandContext& ctx) {
  ArgReader reader(name, args);
  Decoded decoded = command.decode(reader, ctx);
  // Leaves before the lock and the claim, so a malformed request has no effect on the library.
  if (auto* failure = std::get_if<std::string>(&decoded)) return {false, Json(*failure)};
  const Bound& bound = std::get<Bound>(decoded);
  if (command.lock == Lock::No) return to_reply(bound());
  // The guard lives until this function returns, so the handler and the building of its reply both
  // happen under the lock; the caller sends the reply after that. A handler that called
  // lock_storage itself would ask for a lock already held on its behalf.
  auto guard = lock_storage();
  if (!guard.ok()) return to_reply(std::move(guard).error());
  // The claim is made while the lock is held and before the handler runs. If it fails, its error
  // is the reply and the handler is not called. For example, read_note claims first, while
  // set_app_language goes straight to its handler.
  if (touches_library(name))
    if (auto claimed = claim_library(); !claimed.ok()) return to_reply(std::move(claimed).error());
  return to_reply(bound());
}

}  // namespace

std::string command_not_found_text(const std::string& name) { return "Command " + name + " not found"; }

// An unknown name gives false, the same as a synchronous command, so this cannot be used to test
// whether a command exists.
bool is_async_command(const std::string& name) {
  auto it = command_table().find(name);
  return it != command_table().end() && it->second.runs == Runs::Task;
}

// The lookup comes before anything is moved or run, so an unknown name leaves without calling
// reply. The request and the reply function are taken by value because a Task command needs them
// after this function has returned.
bool dispatch_command(AppHandle& app, CommandRequest request, ReplyFn reply) {
  auto it = command_table().find(request.name);
  if (it == command_table().end()) return false;
  const Command& command = it->second;

  if (command.runs == Runs::Loop) {
    CommandContext ctx{app, request.window};
    CommandReply answer;
    try {
      // An exception out of the decoder or handler becomes a failure reply here; for a handler
      // that threw "x" the page reads "command panicked: x".
      answer = run_command(command, request.name, request.args, ctx);
    } catch (const std::exception& e) {
      answer = {false, Json(std::string("command panicked: ") + e.what())};
    }
    // Sent outside the try block, so an exception from reply itself is not mistaken for a command
    // fault and answered a second time.
    reply(std::move(answer));
    return true;
  }

  // Both callables given to spawn_blocking need the reply function, so they share one object,
  // which lives until the last of them is destroyed.
  auto shared_reply = std::make_shared<ReplyFn>(std::move(reply));
  auto shared_request = std::make_shared<CommandRequest>(std::move(request));
  // The first callable does the work and replies; the second answers with a fault text as a plain
  // string. The app is captured by reference and must outlive the task, whereas the request is
  // kept alive by its shared pointer. The context is built inside the task, because one made in
  // dispatch_command would be gone by the time the handler uses it.
  spawn_blocking(
      [&app, &command, shared_request, shared_reply] {
        CommandContext ctx{app, shared_request->window};
        (*shared_reply)(run_command(command, shared_request->name, shared_request->args, ctx));
      },
      [shared_reply](const std::string& fault) { (*shared_reply)({false, Json(fault)}); });
  // True means that the command was accepted, not that it has finished; its outcome arrives only
  // through the reply.
  return true;
}

}  // namespace quorin
