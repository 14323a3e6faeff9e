#include "app/first_listing.h"

#include <cstdint>
#include <vector>

#include "app/dispatcher.h"

namespace quorin {
namespace {

constexpr const char* kListings[] = {"list_notebooks", "list_trash"};

bool is_listing(const std::string& command) {
  for (const char* name : kListings)
    if (command == name) return true;
  return false;
}

}  // namespace

void FirstListing::read(AppHandle& app) {
  std::map<std::string, Json> answers;
  for (const char* name : kListings) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!open_) return;
    }
    dispatch_command({app, window_}, name, Json::object(), [&answers, name](bool ok, Json value) {
      // Kept as its text (see answer_to), so answering costs no conversion of a large tree.
      if (ok) {
        std::string text = to_compact_json(value);
        answers[name] = Json::binary(std::vector<std::uint8_t>(text.begin(), text.end()));
      }
    });
  }
  std::lock_guard<std::mutex> lock(mutex_);
  answers_ = std::move(answers);
  read_at_ = std::chrono::steady_clock::now();
}

bool FirstListing::claim(const std::string& window, const std::string& command, const Json& args) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!open_) return false;
  const bool without_args = args.is_null() || (args.is_object() && args.empty());
  if (window == window_ && is_listing(command) && without_args) return true;
  open_ = false;
  return false;
}

std::optional<Json> FirstListing::take(const std::string& command) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = answers_.find(command);
  if (!open_ || it == answers_.end()) return std::nullopt;
  Json value = std::move(it->second);
  answers_.erase(it);
  if (std::chrono::steady_clock::now() - read_at_ > kFreshFor) return std::nullopt;
  return value;
}

}  // namespace quorin
