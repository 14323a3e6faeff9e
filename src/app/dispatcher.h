#pragma once
// The single entry for the named commands that pages send.
//
// Threads: a command that does not run on the pool runs to completion inside dispatch_command on
// the caller's thread: the shell calls it on its one command thread, one request at a time, for
// the commands runs_on_command_thread names, and straight from its event loop for the others.
// The four asynchronous commands decode and run their bodies on the blocking pool and answer from
// there. The storage lock is taken here, never by a handler, and released before the answer.

#include <functional>
#include <string>

#include "core/command.h"
#include "core/json.h"

namespace quorin {

// The one answer to a request: ok with the result, or not ok with the error text as a JSON string.
using Answer = std::function<void(bool ok, Json value)>;

// Returns false, answering nothing, for a name outside the command table; the caller then
// answers command_not_found_text(name). Otherwise answers exactly once. `args` is what the page
// sent: anything but an object counts as an object without keys. Its strings are moved into the
// handler's arguments, so the caller hands it over (std::move) rather than have it copied.
bool dispatch_command(const CommandContext& ctx, const std::string& name, Json args, Answer answer);

// "Command NAME not found".
std::string command_not_found_text(const std::string& name);

// True for the commands the shell runs on its command thread: the synchronous ones that take the
// storage lock. The others are dispatched at once from the event loop: finish_close, which must
// pass while a long body holds the lock, and the asynchronous commands, which only start their
// task; an unknown name is answered at once.
bool runs_on_command_thread(const std::string& name);

// Looks through a few more folders for the temporary files a killed run left in the library (see
// sweep_write_temps), under the storage lock, and returns true while some are left. The shell
// calls it while its command thread has nothing else to do, the command driver after an answer.
bool sweep_leftovers_step();

}  // namespace quorin
