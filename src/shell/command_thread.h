#pragma once
// The one thread that runs the synchronous commands, one at a time, in arrival order. The event
// loop only posts to it and never waits for it, so a command waiting for the storage lock (held by
// a long import, backup, search or download) never freezes a window.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace quorin::shell {

class CommandThread {
 public:
  // `idle` runs while nothing is queued, after a task, again and again until it returns false:
  // work that may wait, done in small steps so a command that arrives hardly waits for it.
  explicit CommandThread(std::function<bool()> idle = {});
  ~CommandThread();  // drops what has not started, finishes the running command, joins
  CommandThread(const CommandThread&) = delete;
  CommandThread& operator=(const CommandThread&) = delete;

  void post(std::function<void()> task);

 private:
  void run();
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> queue_;
  bool stopping_ = false;
  std::function<bool()> idle_;
  bool idle_due_ = false;
  std::thread thread_;
};

}  // namespace quorin::shell
