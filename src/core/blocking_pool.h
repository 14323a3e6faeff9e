#pragma once
// The worker pool that runs the bodies of the asynchronous commands off the event loop.
// It grows when every worker is busy (a body may block for a long time on the storage lock or on
// printing), so a queued task never waits for an unrelated long one.

#include <functional>
#include <string>

namespace quorin {

// Runs the task on a pool thread. An exception escaping the task is passed to on_fault (with its
// description) instead of ending the process.
void spawn_blocking(std::function<void()> task, std::function<void(const std::string&)> on_fault);

}  // namespace quorin
