/*
 * Maps a command name to a table entry that says where it runs, whether it needs the storage lock
 * and how its arguments decode. A request goes through lookup, decoding into a call without
 * parameters, the lock and the library claim where wanted, the handler, and then the answer.
 * Commands outside the pool do all this before dispatch_command returns; pool commands do
 * everything after the lookup in a task of their own. The table is built once and shared by all
 * threads, while the storage lock keeps the bodies that take it from overlapping.
 */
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

// runs and lock are independent: save_pdf uses the pool without the lock, search_notes the pool
// with it. decode is a plain function pointer, so the lambdas in the table cannot capture; what
// they need comes through the reader and the context.
struct Command {
  Runs runs;
  Lock lock;
  Decoder decode;
};

// Declares var from a decoding call; on failure the decoder returns that error at once, so later
// keys are not looked at. It works only inside a function that returns a Result.
#define ARG(var, expr) QUORIN_ASSIGN(auto var, expr)

// The handler with its decoded arguments moved in, never copied: one may be a note's whole text.
template <class F, class... Args>
Bound bind_args(F handler, Args... args) {
  // The closure is not mutable, so the handler gets the stored arguments as const lvalues: a
  // parameter taken by const reference costs no copy, one taken by value would. A reference
  // wrapper among them converts back to the reference it holds.
  return [handler, ... args = std::move(args)] { return handler(args...); };
}

using namespace commands;

// Arguments are decoded in the order of the table; the first failure ends decoding.
const std::unordered_map<std::string, Command>& command_table() {
  // Built on first use, which C++ makes thread-safe, and const from then on, so threads look names
  // up without a lock. Its entries stay in place until exit, which pool tasks rely on: they keep a
  // reference to theirs.
  static const std::unordered_map<std::string, Command> table = {
      {"list_notebooks",
       {Runs::CommandThread, Lock::Storage,
        [](const ArgReader& r, const CommandContext&) -> Result<Bound> {
          ARG(first_screen, r.optional_boolean("firstScreen"));
          ARG(changes_since, r.optional_string("changesSince"));
          // Written as its own lambda because an absent firstScreen has to become false before the
          // call, while an absent changesSince is passed on as an empty optional.
          return Bound([first_screen, changes_since] {
            return list_notebooks(first_screen.value_or(false), changes_since);
          });
        }}},
      {"read_note",
       {Runs::CommandThread, Lock::Storage,
        [](const ArgReader& r, const CommandContext&) -> Result<Bound> {
          ARG(path, r.string("path"));
          return bind_args(read_note, std::move(path));
        }}},
      {"write_note",
       {Runs::CommandThread, Lock::Storage,
        [](const ArgReader& r, const CommandContext&) -> Result<Bound> {
          // The order decides which error is seen: {"content": 5} is answered with the missing
          // path, not with the wrong type of content.
          ARG(path, r.string("path"));
          ARG(content, r.string("content"));
          // Required, unlike an optional key: null is answered as a wrong type, while an empty
          // string decodes and reaches the handler.
          ARG(expected, r.string("expectedContent"));
          return bind_args(write_note, std::move(path), std::move(content), std::move(expected));
        }}},
      {"list_note_versions",
       {Runs::CommandThread, Lock::Storage,
        [](const ArgReader& r, const CommandContext&) -> Result<Bound> {
          ARG(path, r.string("path"));
          return bind_args(list_note_versions, std::move(path));
        }}},
      {"read_note_version",
       {Runs::CommandThread, Lock::Storage,
        [](const ArgReader& r, const CommandContext&) -> Result<Bound> {
          ARG(path, r.string("path"));
          ARG(version_id, r.string("versionId"));
          return bind_args(read_note_version, std::move(path), std::move(version_id));
        }}},
      {"restore_note_version",
       {Runs::CommandThread, Lock::Storage,
        [](const ArgReader& r, const CommandContext&) -> Result<Bound> {
          ARG(path, r.string("path"));
          ARG(version_id, r.string("versionId"));
          return bind_args(restore_note_version, std::move(path), std::move(version_id));
        }}},
      {"create_note",
       {Runs::CommandThread, Lock::Storage,
        [](const ArgReader& r, const CommandContext&) -> Result<Bound> {
          ARG(notebook_path, r.string("notebookPath"));
          ARG(title, r.optional_string("title"));
          return bind_args(create_note, std::move(notebook_path), std::move(title));
        }}},
      {"copy_note_draft",
       {Runs::CommandThread, Lock::Storage,
        [](const ArgReader& r, const CommandContext&) -> Result<Bound> {
          ARG(path, r.string("path"));
          ARG(title, r.string("title"));
          ARG(content, r.string("content"));
          return bind_args(copy_note_draft, std::move(path), std::move(title), std::move(content));
        }}},
      {"create_notebook",
       {Runs::CommandThread, Lock::Storage,
        [](const ArgReader& r, const CommandContext&) -> Result<Bound> {
          ARG(preferred_name, r.optional_string("preferredName"));
          ARG(parent_path, r.optional_string("parentPath"));
          return bind_args(create_notebook, std::move(preferred_name), std::move(parent_path));
        }}},
      {"rename_note",
       {Runs::CommandThread, Lock::Storage,
        [](const ArgReader& r, const CommandContext& ctx) -> Result<Bound> {
          ARG(path, r.string("path"));
          ARG(new_title, r.string("newTitle"));
          // bind_args takes its parameters by value, so the context goes in as a reference
          // wrapper. The bound call must therefore not outlive ctx; run_command decodes and calls
          // within one invocation, which keeps that true.
          return bind_args(rename_note, std::cref(ctx), std::move(path), std::move(new_title));
        }}},
      {"rename_notebook",
       {Runs::CommandThread, Lock::Storage,
        [](const ArgReader& r, const CommandContext& ctx) -> Result<Bound> {
          ARG(path, r.string("path"));
          ARG(new_name, r.string("newName"));
          return bind_args(rename_notebook, std::cref(ctx), std::move(path), std::move(new_name));
        }}},
      {"move_note",
       {Runs::CommandThread, Lock::Storage,
        [](const ArgReader& r, const CommandContext& ctx) -> Result<Bound> {
          ARG(path, r.string("path"));
          ARG(to, r.string("toNotebookPath"));
          return bind_args(move_note, std::cref(ctx), std::move(path), std::move(to));
        }}},
      {"move_notebook",
       {Runs::CommandThread, Lock::Storage,
        [](const ArgReader& r, const CommandContext& ctx) -> Result<Bound> {
          ARG(path, r.string("path"));
          ARG(to_parent, r.optional_string("toParentPath"));
          ARG(before, r.optional_string("beforeNotebookPath"));
          return bind_args(move_notebook, std::cref(ctx), std::move(path), std::move(to_parent),
                           std::move(before));
        }}},
      {"reorder_notebooks",
       {Runs::CommandThread, Lock::Storage,
        [](const ArgReader& r, const CommandContext&) -> Result<Bound> {
          ARG(parent_path, r.optional_string("parentPath"));
          ARG(ordered, r.string_list("ordered"));
          return bind_args(reorder_notebooks, std::move(parent_path), std::move(ordered));
        }}},
      {"reorder_notes",
       {Runs::CommandThread, Lock::Storage,
        [](const ArgReader& r, const CommandContext&) -> Result<Bound> {
          ARG(notebook_path, r.string("notebookPath"));
          ARG(ordered, r.string_list("ordered"));
          return bind_args(reorder_notes, std::move(notebook_path), std::move(ordered));
        }}},
      {"set_notebook_icon",
       {Runs::CommandThread, Lock::Storage,
        [](const ArgReader& r, const CommandContext&) -> Result<Bound> {
          ARG(path, r.string("path"));
          ARG(icon, r.string("icon"));
          return bind_args(set_notebook_icon, std::move(path), std::move(icon));
        }}},
      {"set_notebook_color",
       {Runs::CommandThread, Lock::Storage,
        [](const ArgReader& r, const CommandContext&) -> Result<Bound> {
          ARG(path, r.string("path"));
          ARG(color, r.optional_string("colorHex"));
          return bind_args(set_notebook_color, std::move(path), std::move(color));
        }}},
      {"set_notebook_appearance",
       {Runs::CommandThread, Lock::Storage,
        [](const ArgReader& r, const CommandContext&) -> Result<Bound> {
          ARG(path, r.string("path"));
          ARG(icon, r.string("icon"));
          ARG(color, r.optional_string("colorHex"));
          return bind_args(set_notebook_appearance, std::move(path), std::move(icon),
                           std::move(color));
        }}},
      {"set_note_icon",
       {Runs::CommandThread, Lock::Storage,
        [](const ArgReader& r, const CommandContext&) -> Result<Bound> {
          ARG(path, r.string("path"));
          ARG(icon, r.string("icon"));
          return bind_args(set_note_icon, std::move(path), std::move(icon));
        }}},
      {"set_note_color",
       {Runs::CommandThread, Lock::Storage,
        [](const ArgReader& r, const CommandContext&) -> Result<Bound> {
          ARG(path, r.string("path"));
          ARG(color, r.optional_string("colorHex"));
          return bind_args(set_note_color, std::move(path), std::move(color));
        }}},
      {"set_note_appearance",
       {Runs::CommandThread, Lock::Storage,
        [](const ArgReader& r, const CommandContext&) -> Result<Bound> {
          ARG(path, r.string("path"));
          ARG(icon, r.string("icon"));
          ARG(color, r.optional_string("colorHex"));
          return bind_args(set_note_appearance, std::move(path), std::move(icon), std::move(color));
        }}},
      {"move_note_to_trash",
       {Runs::CommandThread, Lock::Storage,
        [](const ArgReader& r, const CommandContext&) -> Result<Bound> {
          ARG(path, r.string("path"));
          return bind_args(move_note_to_trash, std::move(path));
        }}},
      {"move_notebook_to_trash",
       {Runs::CommandThread, Lock::Storage,
        [](const ArgReader& r, const CommandContext&) -> Result<Bound> {
          ARG(path, r.string("path"));
          return bind_args(move_notebook_to_trash, std::move(path));
        }}},
      {"list_trash",
       {Runs::CommandThread, Lock::Storage,
        [](const ArgReader&, const CommandContext&) -> Result<Bound> {
          return Bound([] { return list_trash(); });
        }}},
      {"restore_trash_item",
       {Runs::CommandThread, Lock::Storage,
        [](const ArgReader& r, const CommandContext&) -> Result<Bound> {
          ARG(id, r.string("id"));
          return bind_args(restore_trash_item, std::move(id));
        }}},
      {"permanently_delete_trash_item",
       {Runs::CommandThread, Lock::Storage,
        [](const ArgReader& r, const CommandContext&) -> Result<Bound> {
          ARG(id, r.string("id"));
          return bind_args(permanently_delete_trash_item, std::move(id));
        }}},
      {"empty_trash",
       {Runs::CommandThread, Lock::Storage,
        [](const ArgReader&, const CommandContext&) -> Result<Bound> {
          return Bound([] { return empty_trash(); });
        }}},
      {"store_note_asset",
       {Runs::Pool, Lock::Storage,
        [](const ArgReader& r, const CommandContext&) -> Result<Bound> {
          ARG(note_path, r.string("notePath"));
          ARG(source_path, r.string("sourcePath"));
          return bind_args(store_note_asset, std::move(note_path), std::move(source_path));
        }}},
      {"search_notes",
       {Runs::Pool, Lock::Storage,
        [](const ArgReader& r, const CommandContext&) -> Result<Bound> {
          ARG(query, r.string("query"));
          // The body still holds the storage lock while it searches, so commands that want the
          // lock wait for it; the pool only keeps the dispatching thread free meanwhile.
          return bind_args(search_notes, std::move(query));
        }}},
      {"library_root_path",
       {Runs::CommandThread, Lock::Storage,
        [](const ArgReader&, const CommandContext&) -> Result<Bound> {
          // Takes the storage lock but skips the library claim (see touches_library), so a claim
          // that would fail cannot stop this answer.
          return Bound([] { return library_root_path(); });
        }}},
      {"reveal_in_finder",
       {Runs::CommandThread, Lock::Storage,
        [](const ArgReader& r, const CommandContext&) -> Result<Bound> {
          ARG(path, r.string("path"));
          return bind_args(reveal_in_finder, std::move(path));
        }}},
      {"set_app_language",
       {Runs::CommandThread, Lock::Storage,
        [](const ArgReader& r, const CommandContext& ctx) -> Result<Bound> {
          ARG(language, r.string("language"));
          // The handler takes AppHandle& and the bound values are const inside the closure; the
          // wrapper is what lets the app through as a mutable reference.
          return bind_args(set_app_language, std::ref(ctx.app), std::move(language));
        }}},
      {"set_menu_bar_icon_enabled",
       {Runs::CommandThread, Lock::Storage,
        [](const ArgReader& r, const CommandContext& ctx) -> Result<Bound> {
          ARG(enabled, r.boolean("enabled"));
          return bind_args(set_menu_bar_icon_enabled, std::ref(ctx.app), std::move(enabled));
        }}},
      {"finish_close",
       {Runs::Caller, Lock::None,
        [](const ArgReader& r, const CommandContext& ctx) -> Result<Bound> {
          // Both Caller and None matter here: with the lock, this call would block the event loop
          // for as long as a pool body such as transfer_library runs.
          ARG(quit, r.boolean("quit"));
          ARG(request_id, r.string("requestId"));
          ARG(success, r.boolean("success"));
          return bind_args(finish_close, std::ref(ctx.app), std::cref(ctx.window), std::move(quit),
                           std::move(request_id), std::move(success));
        }}},
      {"transfer_library",
       {Runs::Pool, Lock::Storage,
        [](const ArgReader& r, const CommandContext&) -> Result<Bound> {
          ARG(operation, r.string("operation"));
          ARG(paths, r.string_list("paths"));
          ARG(target, r.optional_string("targetNotebookPath"));
          return bind_args(transfer_library, std::move(operation), std::move(paths),
                           std::move(target));
        }}},
      {"save_pdf",
       {Runs::Pool, Lock::None,
        [](const ArgReader& r, const CommandContext& ctx) -> Result<Bound> {
          ARG(destination, r.string("destination"));
          // The window is held by reference into the context, which for a pool command is the copy
          // stored in the task, so it stays valid until the body returns. Without the storage
          // lock, this body does not hold up the commands that need it.
          return bind_args(save_pdf, std::ref(ctx.app), std::cref(ctx.window),
                           std::move(destination));
        }}},
  };
  return table;
}

#undef ARG

// The commands that take the storage lock but neither read nor write the library (the
// preferences live beside it, and the library's path is only text).
bool touches_library(const std::string& name) {
  // A new command claims the library unless it is listed here. The names are compared as text with
  // the table's keys, so renaming a key there without changing it here would make that command
  // claim the library.
  return name != "library_root_path" && name != "set_app_language" &&
         name != "set_menu_bar_icon_enabled";
}

void send(const Answer& answer, Result<Json> result) {
  if (result.ok())
    answer(true, std::move(result).value());
  else
    answer(false, Json(error_to_json(result.error())));
}

// Decodes, takes the lock when the command wants it and runs the handler. An exception escaping
// here is an internal fault; if it unwinds through the lock guard, the lock is broken from then on.
Result<Json> run_command(const Command& command, const std::string& name, Json& args,
                         const CommandContext& ctx) {
  // Decoding comes before the lock, so a malformed request fails without waiting behind a long
  // body.
  QUORIN_ASSIGN(Bound bound, command.decode(ArgReader(name, args), ctx));
  if (command.lock == Lock::None) return bound();
  // Held to the end of this function, so the body runs wholly inside it and the caller sends the
  // answer after the release. If the lock cannot be had, its error ends the request before the
  // body runs.
  QUORIN_ASSIGN(StorageGuard guard, lock_storage());
  // The claim is made under the lock and before the body; if it fails, the handler is not called
  // and the claim's error becomes the answer.
  if (touches_library(name)) QUORIN_TRY(claim_library());
  return bound();
}

}  // namespace

std::string command_not_found_text(const std::string& name) {
  return "Command " + quoted_prefix(name) + " not found";
}

bool runs_on_command_thread(const std::string& name) {
  auto it = command_table().find(name);
  // The end test must come first, as an unknown name has no entry to read. read_note gives true;
  // search_notes, finish_close and an unknown name give false.
  return it != command_table().end() && it->second.runs == Runs::CommandThread;
}

bool sweep_leftovers_step() {
  // About a millisecond of work, so a command that comes meanwhile hardly waits.
  constexpr size_t kFoldersPerStep = 128;
  if (!write_temps_left()) return false;  // never waits for the lock with nothing to do
  auto guard = lock_storage();
  // A lock that fails also gives false, which tells the caller to stop asking instead of trying
  // again and again.
  return guard.ok() && sweep_write_temps(kFoldersPerStep);
}

bool dispatch_command(const CommandContext& ctx, const std::string& name, Json args,
                      Answer answer) {
  auto it = command_table().find(name);
  if (it == command_table().end()) return false;
  const Command& command = it->second;

  if (command.runs != Runs::Pool) {
    Result<Json> result = Json(nullptr);
    try {
      result = run_command(command, name, args, ctx);
    } catch (const std::exception& e) {
      // A body that throws with the text "boom" is answered with "command panicked: boom". The
      // lock guard, if one was taken, is already gone by now.
      result = AppError::message(std::string("command panicked: ") + e.what());
    }
    // Outside the try block, so an exception thrown by the answer itself cannot lead to a second
    // answer.
    send(answer, std::move(result));
    return true;
  }

  // Both callbacks below need the answer: the first sends the result, the second reports a fault
  // of the task. Moving it into one would leave the other empty, so they share one object.
  auto shared_answer = std::make_shared<Answer>(std::move(answer));
  // The task may outlive this call, so the context, name and arguments are stored in it by copy or
  // move; only command is a reference, into the permanent table. The lambda is mutable because
  // decoding moves strings out of args.
  spawn_blocking(
      [&command, ctx, name, args = std::move(args), shared_answer]() mutable {
        send(*shared_answer, run_command(command, name, args, ctx));
      },
      [shared_answer](const std::string& fault) { (*shared_answer)(false, Json(fault)); });
  return true;
}

}  // namespace quorin
