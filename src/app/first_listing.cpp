/*
 * Runs the two listing commands ahead of the page and hands each kept answer out at most once. The
 * read fills the answers, claim decides as a request arrives whether they may still serve it, and
 * take removes one. They share open_ and the answers under one mutex, and once open_ is false it
 * stays so.
 */
#include "app/first_listing.h"

#include <cstdint>
#include <vector>

#include "app/dispatcher.h"

namespace quorin {
namespace {

// The page's first requests: the tree's first screen (the rest follows as the page asks for it)
// and the trash.
struct Listing {
  const char* command;
  bool first_screen;
};
constexpr Listing kListings[] = {{"list_notebooks", true}, {"list_trash", false}};

Json args_of(const Listing& listing) {
  Json args = Json::object();
  if (listing.first_screen) args["firstScreen"] = true;
  return args;
}

bool is_listing(const std::string& command, const Json& args) {
  // The match is exact: null counts as {}, but list_notebooks with {"firstScreen": false} does not
  // match and ends the offer.
  const Json given = args.is_null() ? Json::object() : args;
  for (const Listing& listing : kListings)
    if (command == listing.command && given == args_of(listing)) return true;
  return false;
}

}  // namespace

void FirstListing::read(AppHandle& app) {
  std::map<std::string, Json> answers;
  for (const Listing& listing : kListings) {
    {
      // Released before the command runs, so claim does not hold up the event loop for a whole
      // listing.
      std::lock_guard<std::mutex> lock(mutex_);
      if (!open_) return;
    }
    const std::string name = listing.command;
    // Capturing answers by reference works because both commands finish inside dispatch_command.
    dispatch_command({app, window_}, name, args_of(listing), [&answers, name](bool ok, Json value) {
      // Kept as its text (see answer_to), so answering costs no conversion of a large tree.
      if (ok)
        answers[name] =
            value.is_binary() ? std::move(value) : json_text_value(to_compact_json(value));
    });
  }
  std::lock_guard<std::mutex> lock(mutex_);
  answers_ = std::move(answers);
  read_at_ = std::chrono::steady_clock::now();
}

bool FirstListing::claim(const std::string& window, const std::string& command, const Json& args) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!open_) return false;
  if (window == window_ && is_listing(command, args)) return true;
  open_ = false;
  return false;
}

std::optional<Json> FirstListing::take(const std::string& command) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = answers_.find(command);
  if (!open_ || it == answers_.end()) return std::nullopt;
  Json value = std::move(it->second);
  answers_.erase(it);
  // The entry is already erased, so an answer 6 seconds old is dropped for good.
  if (std::chrono::steady_clock::now() - read_at_ > kFreshFor) return std::nullopt;
  return value;
}

}  // namespace quorin
