#pragma once
// The single entry for the named commands that pages send.
//
// Threads: a synchronous command runs to completion inside dispatch_command on the caller's thread
// (the shell calls it from its one command thread, one request at a time). The four asynchronous
// commands decode and run their bodies on the blocking pool and reply from there. The storage lock
// is taken here, never by a handler, and released before the reply is sent.

#include <functional>
#include <string>

#include "core/app_handle.h"
#include "core/json.h"

namespace quorin {

struct CommandRequest {
  std::string name;
  Json args;           // the pages send an object; anything else counts as an object without keys
  std::string window;  // the calling window's label
};

struct CommandReply {
  bool ok;
  Json value;  // the result, or the error text as a JSON string
};

using ReplyFn = std::function<void(CommandReply)>;

// Returns false, answering nothing, for a name outside the command table; the caller then
// answers "Command NAME not found" (command_not_found_text). Otherwise answers exactly once.
bool dispatch_command(AppHandle& app, CommandRequest request, ReplyFn reply);

std::string command_not_found_text(const std::string& name);

// True for the asynchronous commands (their reply may come from another thread, later).
bool is_async_command(const std::string& name);

}  // namespace quorin
