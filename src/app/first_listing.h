#pragma once
// The main page's first listing, read while the web engine starts. Listing a large library takes
// about as long as the engine takes to load the page, so the two overlap: the page's first
// list_notebooks and list_trash get the answers read at start, unless any other command came
// first (it may have changed the library) or they are older than a few seconds. Every later
// request is a fresh read.
//
// Threads: `read` and `take` run on the command thread; `claim` on the event loop, as the
// request arrives.

#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "core/app_handle.h"
#include "core/json.h"

namespace quorin {

class FirstListing {
 public:
  explicit FirstListing(std::string window) : window_(std::move(window)) {}

  // Runs the listing commands for the main window and keeps their successful answers.
  void read(AppHandle& app);
  // As a request arrives: true when `take` may answer it. Any other request ends the offer.
  bool claim(const std::string& window, const std::string& command, const Json& args);
  // The kept answer to a claimed request, at most once; none when it is too old. The answer is
  // its JSON text in a binary value, which the shell passes on as it is.
  std::optional<Json> take(const std::string& command);

 private:
  static constexpr std::chrono::seconds kFreshFor{5};
  const std::string window_;
  std::mutex mutex_;
  bool open_ = true;
  std::map<std::string, Json> answers_;
  std::chrono::steady_clock::time_point read_at_;
};

}  // namespace quorin
